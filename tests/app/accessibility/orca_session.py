"""The program under the real screen reader Orca, as a blind clerk meets it: the program on the
demonstration database in the Russian locale, Orca started beside it with its debug log, keys
pressed on the X server as a keyboard user presses them, and what Orca speaks read from the
log's SPEECH OUTPUT lines.

Runs on the desktop that with-accessibility-bus.sh makes (an X server, a session bus and an
accessibility bus of their own). Orca gets no speech server (SPEECHD_CMD=/bin/false): it
still logs every phrase it would say.

    with OrcaSession(bin_dir) as orca:
        phrases = orca.press("Down")      # what Orca spoke for that key (or Typed, Twice, Click)
        check_cases(orca, CASES)          # a table of Case rows, see Case

or, for a whole test script, run_groups({"NAME": CASES, ...}). Where Orca, the locale or xdotool is
missing, skip_unless_available() (which run_groups calls) exits with 77 (skipped) and a
message."""
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
from dataclasses import dataclass, field

SKIPPED = 77
RUSSIAN = "ru_RU.UTF-8"
# The Orca modifier of the desktop layout, for the cases that hold it.
ORCA_KEY = "KP_Insert"
# The product the program's window starts on, in the demonstration records.
FIRST_PRODUCT = "Микроволновая печь."
# How long Orca may take to speak a phrase it owes on a slow, busy machine; only a fault waits
# this long.
SLOW_SPEECH = 20.0
# What Orca says as flat review is turned on or off.
FLAT_REVIEW = "режим общего осмотра"
_PHRASE = re.compile(r"SPEECH OUTPUT: '(.*)'\s*[\[{]")


def skip(why):
    print("SKIPPED: " + why, file=sys.stderr)
    sys.exit(SKIPPED)


def skip_unless_available():
    for tool, package in (("orca", "orca"), ("xdotool", "xdotool")):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (package {package})")
    locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if "ru_RU.utf8" not in locales:
        skip(f"the locale {RUSSIAN} is not generated")
    # The phrases are Russian: Orca's own words and the desktop's names of roles.
    for words, package in (("orca", "orca"), ("at-spi2-core", "at-spi2-common")):
        if not os.path.exists(f"/usr/share/locale/ru/LC_MESSAGES/{words}.mo"):
            skip(f"the Russian translation {words}.mo is not installed (package {package}, with its locale files)")


class OrcaUnavailable(RuntimeError):
    """Orca itself could not start here (the program may be well)."""


class SpeechLog:
    """Orca's debug log, read as Orca writes it. Orca writes the log through Python's buffered
    file, which a terminal makes line-buffered: so the log goes to a pseudo-terminal, and a
    thread copies it to a file (for a failure's report) and keeps the phrases."""

    def __init__(self, path):
        self.path = path
        self._master, slave = pty.openpty()
        tty.setraw(slave)  # no echo, no line ending rewritten
        self.terminal = os.ttyname(slave)
        self._slave = slave
        self._lock = threading.Condition()
        self._phrases = []
        self._last_line = time.monotonic()
        self._file = open(path, "wb")
        self._thread = threading.Thread(target=self._copy, daemon=True)
        self._thread.start()

    def _copy(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self._file.write(chunk)
            pending += chunk
            *lines, pending = pending.split(b"\n")
            with self._lock:
                self._last_line = time.monotonic()
                for line in lines:
                    match = _PHRASE.search(line.decode(errors="replace"))
                    if match:
                        self._phrases.append(match.group(1).strip())
                self._lock.notify_all()

    def mark(self):
        """A place in the phrases: since(mark) gives those spoken after it."""
        with self._lock:
            return len(self._phrases)

    def since(self, mark):
        with self._lock:
            return list(self._phrases[mark:])

    def wait_quiet(self, quiet=0.6, longest=6.0):
        """Waits until Orca has written nothing for `quiet` seconds (it has heard the program's
        last event and said what it says about it), or `longest` seconds in all."""
        deadline = time.monotonic() + longest
        time.sleep(quiet / 2)
        with self._lock:
            while True:
                now = time.monotonic()
                if now - self._last_line >= quiet or now >= deadline:
                    return
                self._lock.wait(min(quiet - (now - self._last_line), deadline - now))

    def wait_for(self, phrase, mark=0, longest=20.0):
        """Waits until a phrase containing `phrase` is spoken after `mark`; whether it was."""
        deadline = time.monotonic() + longest
        with self._lock:
            while not any(phrase in p for p in self._phrases[mark:]):
                if time.monotonic() >= deadline:
                    return False
                self._lock.wait(deadline - time.monotonic())
            return True

    def close(self):
        os.close(self._slave)
        self._thread.join(timeout=5)
        os.close(self._master)
        self._file.close()


class OrcaSession:
    """The program on a fresh copy of the demonstration database, its window focused, with Orca
    reading it. Ends both, and removes their files, on leaving."""

    def __init__(self, bin_dir):
        self.bin_dir = os.path.abspath(bin_dir)
        self.work = tempfile.mkdtemp(prefix="sklad-orca-")
        self.program = self.orca = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        env = dict(os.environ, LANG=RUSSIAN, LC_ALL=RUSSIAN, LANGUAGE="ru",
                   DBENGINE_CONFIG=os.path.join(self.work, "aliases.conf"),
                   XDG_DATA_HOME=os.path.join(self.work, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                   GSETTINGS_BACKEND="memory", SPEECHD_CMD="/bin/false")
        prepared = subprocess.run([os.path.join(self.bin_dir, "dbengine"), "init", "FIRMA", "--demo"],
                                  env=env, capture_output=True, text=True)
        if prepared.returncode != 0:
            raise RuntimeError("the demonstration database could not be made: " + prepared.stderr)
        # The Russian keyboard, as a clerk's: a letter typed is a key of the layout. (A letter
        # missing from it xdotool types by changing the layout for a moment, and a busy program
        # that reads the key after the change is undone gets another letter, or none.)
        if shutil.which("setxkbmap"):
            subprocess.run(["setxkbmap", "-layout", "ru"], check=True)
        self.program_log = open(os.path.join(self.work, "program.log"), "wb")
        self.program = subprocess.Popen([os.path.join(self.bin_dir, "sklad")], env=env, cwd=self.work,
                                        stdout=self.program_log, stderr=subprocess.STDOUT)
        self.window = self._window_id()
        self.speech = SpeechLog(os.path.join(self.work, "orca.log"))
        prefs = os.path.join(self.work, "orca-prefs")
        os.mkdir(prefs)
        command = ["orca", "-u", prefs, "--disable", "braille", "--debug-file", self.speech.terminal]
        # Orca refuses to start beside another Orca of the same user (any test running at the
        # same time); in a process namespace of its own it sees none.
        if subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "true"],
                          capture_output=True).returncode == 0:
            command = ["unshare", "--pid", "--fork", "--mount-proc"] + command
        self.orca_output = open(os.path.join(self.work, "orca.out"), "wb")
        self.orca = subprocess.Popen(command, env=env, stdout=self.orca_output, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        if not self.speech.wait_for("", longest=30):
            raise OrcaUnavailable("Orca said nothing at start: " + self._tail("orca.out"))
        # No window manager here: the window gets the keyboard focus as a window manager gives it.
        # Orca reads the focused control then (or did already, if the window had the focus).
        # Its last word on the window is the focused control: the product grid's first product.
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
        if not self.speech.wait_for(FIRST_PRODUCT, longest=30):
            raise RuntimeError("Orca did not read the window: " + repr(self.speech.since(0)))
        self.speech.wait_quiet()

    def _window_id(self):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.program.poll() is not None:
                raise RuntimeError("the program ended at start: " + self._tail("program.log"))
            found = subprocess.run(["xdotool", "search", "--name", "^Form1$"], capture_output=True, text=True)
            if found.stdout.split():
                return found.stdout.split()[0]
            time.sleep(0.1)
        raise RuntimeError("the program's window did not appear")

    def press(self, *keys, quiet=0.6, expect=()):
        """Presses the keys one after another (xdotool names: "Down", "ctrl+Tab", "KP_Divide"),
        each after Orca has done with the one before (written nothing for `quiet` seconds);
        what Orca spoke for them all. On a busy machine the program or Orca may answer a key
        later than a quiet moment: the phrases of `expect` are waited for (each until it is
        spoken, at most SLOW_SPEECH seconds), and then a quiet moment, for whatever comes
        with them."""
        mark = self.speech.mark()
        for key in keys:
            self._hit(key)
            self.speech.wait_quiet(quiet)
        spoken = self.speech.since(mark)
        late = [phrase for phrase in expect if not any(phrase in p for p in spoken)]
        if late:
            deadline = time.monotonic() + SLOW_SPEECH
            for phrase in late:
                self.speech.wait_for(phrase, mark, longest=max(0.0, deadline - time.monotonic()))
            self.speech.wait_quiet(quiet)
        return self.speech.since(mark)

    def _hit(self, key):
        if isinstance(key, Typed):
            subprocess.run(["xdotool", "type", "--delay", "60", key], check=True)
            return
        if isinstance(key, Twice):
            subprocess.run(["xdotool", "key", "--delay", "150", key, key], check=True)
            return
        if isinstance(key, Click):
            x, y = self._centre_of(key)
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], check=True)
            time.sleep(0.1)
            subprocess.run(["xdotool", "mouseup", "1"], check=True)
            return
        # Held for a moment, as a hand holds it: Orca acts on the press, and a release that
        # comes at once finds it busy (a click it makes then waits for the release).
        subprocess.run(["xdotool", "keydown", key], check=True)
        time.sleep(0.1)
        subprocess.run(["xdotool", "keyup", key], check=True)

    def _centre_of(self, click):
        """The middle of what a Click is on, on the screen, as the accessibility bus places it."""
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        app = next(a for a in apps if a is not None and a.name == "sklad")
        control = pyatspi.findDescendant(app, lambda a: a.name == click.name and a.getRoleName() == click.role)
        if control is None:
            raise RuntimeError(f"no {click.role} {click.name!r} to click")
        if click.row is not None:
            control = control.queryTable().getAccessibleAt(click.row, click.column)
        box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def _review_step(self, key):
        """A key of flat review, which Orca answers at once with a phrase: the phrase."""
        mark = self.speech.mark()
        self._hit(key)
        self.speech.wait_for("", mark, longest=SLOW_SPEECH)
        time.sleep(0.05)
        spoken = self.speech.since(mark)
        return spoken[-1] if spoken else ""

    def review_to(self, line, item=None, nth=1, from_end=False):
        """Finds a control in Orca's flat review, as a clerk leaves a grid: enters flat review,
        goes to the window's top, then down line by line (KP_Page_Up) to the first line whose
        text holds `line` (from_end: from the window's end up, KP_Home), and along it (KP_Right)
        to the nth item that begins with `item`. Whether it was found; flat review stays on,
        for a click (KP_Divide) or a reading."""
        # Orca says it enters ("Войти в режим общего осмотра") or leaves it.
        if not any("Войти" in p for p in self.press("KP_Subtract", quiet=0.3, expect=[FLAT_REVIEW])):
            self.press("KP_Subtract", quiet=0.3, expect=[FLAT_REVIEW])  # it was on: off and on again
        spoken = self._review_step(ORCA_KEY + ("+KP_Page_Up" if from_end else "+KP_Home"))
        for _ in range(40):
            if line in spoken:
                break
            spoken = self._review_step("KP_Home" if from_end else "KP_Page_Up")
        else:
            return False
        if item is None:
            return True
        found = spoken.startswith(item)
        for _ in range(12):
            if found == nth:
                return True
            found += self._review_step("KP_Right").startswith(item)
        return False

    def alive(self):
        return self.program.poll() is None

    def _tail(self, name, size=3000):
        try:
            with open(os.path.join(self.work, name), "rb") as f:
                return f.read()[-size:].decode(errors="replace")
        except OSError:
            return ""

    def __exit__(self, *failure):
        # Orca is ended through its process group: the namespace's keeper passes no signal on.
        running = [(process, end) for process, end in ((self.orca, lambda p, s: os.killpg(p.pid, s)),
                                                       (self.program, lambda p, s: p.send_signal(s)))
                   if process and process.poll() is None]
        for process, end in running:
            end(process, signal.SIGTERM)
        for process, end in running:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                end(process, signal.SIGKILL)
                process.wait()
        if self.orca:
            self.speech.close()
            self.orca_output.close()
        if self.program:
            self.program_log.close()
        shutil.rmtree(self.work, ignore_errors=True)
        return False


class Typed(str):
    """Among the keys of press() or a Case: a text typed key by key (letters of any alphabet)."""


class Twice(str):
    """Among the keys: a key pressed twice in quick succession, as Orca's double press (an Orca
    modifier pressed twice passes on to the program)."""


@dataclass(frozen=True)
class Click:
    """Among the keys: a left click in the middle of the control of that name and role (as the
    accessibility bus names them: "text", "combo box", "push button"), or of a table's cell."""
    name: str
    role: str = "text"
    row: int = None
    column: int = 0

    @staticmethod
    def cell(table, row, column=0):
        return Click(table, "table", row, column)


@dataclass
class Case:
    """One row of a table of cases: keys pressed (after `before`, whose speech is not judged;
    a `review` of (line, item) before that finds a control in flat review, see review_to), the
    phrases Orca must speak for them (each exactly `times` times; None for at least once) and
    those it must not speak. A phrase matches a spoken one it is part of."""
    name: str
    keys: list
    says: list = field(default_factory=list)
    never: list = field(default_factory=list)
    before: list = field(default_factory=list)
    times: int = 1
    review: tuple = ()


def judge(case, spoken):
    """The failures of a case on what Orca spoke."""
    failures = []
    for phrase in case.says:
        count = sum(phrase in p for p in spoken)
        if count == 0 or (case.times is not None and count != case.times):
            failures.append(f"{case.name}: {phrase!r} spoken {count} times")
    for phrase in case.never:
        if any(phrase in p for p in spoken):
            failures.append(f"{case.name}: {phrase!r} spoken")
    if failures:
        failures.append(f"{case.name}: Orca spoke {spoken!r}")
    return failures


def check_cases(orca, cases):
    """Runs the cases in order on one session; the failures of all."""
    failures = []
    for case in cases:
        if case.review and not orca.review_to(*case.review):
            failures.append(f"{case.name}: flat review did not find {case.review!r}")
            continue
        if case.before:
            orca.press(*case.before)
        failures += judge(case, orca.press(*case.keys, expect=case.says))
        if not orca.alive():
            failures.append(f"{case.name}: the program ended")
            break
    return failures


def run_groups(groups):
    """The whole of a test script: each group (a list of cases, by name) on a session of its
    own, so that one group's changes to the records do not reach the next. The first argument
    is the programs' folder; names of groups after it run those only. Exits 0 when every case
    holds, else 1 after telling the failures."""
    skip_unless_available()
    wanted = sys.argv[2:] or list(groups)
    unknown = [name for name in wanted if name not in groups]
    if unknown:
        print(f"FAILED: no groups {unknown}; there are {list(groups)}", file=sys.stderr)
        sys.exit(1)
    groups = [groups[name] for name in wanted]
    failures = []
    for cases in groups:
        try:
            with OrcaSession(sys.argv[1]) as orca:
                failures += check_cases(orca, cases)
        except OrcaUnavailable as error:
            skip(str(error))
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures), file=sys.stderr)
        sys.exit(1)
    print(f"Orca spoke as expected in {sum(len(cases) for cases in groups)} cases.")
