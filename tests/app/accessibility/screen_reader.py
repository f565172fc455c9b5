"""Starts the program (the first argument) and reads it through the accessibility bus as a
screen reader does, then moves in the stock grid with Down. The stock records are those
screen_reader_test.sh prepared: Арбуз/А1/1/10, Банан/Б1/2/20, Вишня/В1/3/30. Exits 0 when
everything read is as expected."""
import atexit
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


def wait_for(what, probe, seconds=30):
    """Polls probe until it returns something true; the last result either way. The bound is
    generous, for a slow and busy machine: only a fault waits that long."""
    deadline = time.monotonic() + seconds
    while True:
        result = probe()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.1)


heard_focus = []


def on_focus(event):
    if event.detail1 == 1:
        heard_focus.append((event.source.getRole(), event.source.name))


def pump(seconds, until=lambda: False):
    """Lets the bus deliver its events for a while, or until `until` holds; whether it does."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.iteration(False):
            pass
        if until():
            return True
        time.sleep(0.05)
    return until()


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "sklad":
            return app
    return None


def table_named(app, name):
    return pyatspi.findDescendant(app, lambda a: a.getRole() == pyatspi.ROLE_TABLE and a.name == name)


def focused_cells(table):
    cells = table.queryTable()
    return [(row, column) for row in range(cells.nRows) for column in range(cells.nColumns)
            if cells.getAccessibleAt(row, column).getState().contains(pyatspi.STATE_FOCUSED)]


def row_texts(table, row):
    cells = table.queryTable()
    return [cells.getAccessibleAt(row, column).name for column in range(cells.nColumns)]


program = subprocess.Popen([sys.argv[1]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def end_program():
    if program.poll() is None:
        program.terminate()
    output = program.communicate(timeout=20)[0]
    if failures:
        print("--- the program's output:\n" + output.decode(errors="replace"), file=sys.stderr)


atexit.register(end_program)

app = wait_for("the program on the bus", lambda: application() or program.poll() is not None, seconds=30)
if program.poll() is not None:
    output = program.stdout.read()
    if b"platform plugin" in output:
        print("SKIPPED: the program cannot start on X here: " + output.decode(errors="replace"), file=sys.stderr)
        sys.exit(77)
    failures.append(f"the program ended at once with status {program.returncode}")
if app is None:
    failures.append("the program did not appear on the accessibility bus")
if failures:
    print("FAILED: " + failures[0], file=sys.stderr)
    sys.exit(1)

products = wait_for("the product grid", lambda: table_named(app, "Наименование товара"))
stock = wait_for("the stock grid", lambda: table_named(app, "Наличие товара"))
if products is None or stock is None:
    failures.append(f"tables found: products {products}, stock {stock}")
    print("FAILED: " + failures[-1], file=sys.stderr)
    sys.exit(1)

cells = stock.queryTable()
check("stock rows", cells.nRows, 3)
check("stock column titles", [cells.getColumnDescription(c) for c in range(cells.nColumns)],
      ["Наименование", "Модель", "Количество", "Цена"])
check("the first stock row", row_texts(stock, 0)[:3], ["Арбуз", "А1", "1"])
check("the first stock row's price", row_texts(stock, 0)[3].startswith("10"), True)
check("the current stock row's description", cells.getRowDescription(0), "Текущая запись")
check("the product rows", [row_texts(products, r) for r in range(products.queryTable().nRows)],
      [["Арбуз", "1"], ["Банан", "2"], ["Вишня", "3"]])

combo = pyatspi.findDescendant(app, lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX)
if combo is None:
    failures.append("no combo box")
    print("FAILED: " + failures[-1], file=sys.stderr)
    sys.exit(1)
check("the combo box's name", combo.name, "Наименование")
check("the combo box's value", combo.queryText().getText(0, -1), "Арбуз")
check("the combo box's child", combo.getChildAtIndex(0).getRole(), pyatspi.ROLE_LIST)
# Questions a screen reader may ask about cells that the desktop's bridge works out by itself:
# the program must live through them.
try:
    for index in range(stock.childCount):
        cells.getRowColumnExtentsAtIndex(index)
    cells.getRowHeader(cells.nRows - 1)
except GLib.Error as error:
    failures.append(f"a question about a cell: {error}")
check("the program after questions about every cell", program.poll(), None)
if program.poll() is not None:
    print("FAILED:\n  " + "\n  ".join(failures), file=sys.stderr)
    sys.exit(1)
edits = pyatspi.findAllDescendants(app, lambda a: a.getRole() == pyatspi.ROLE_TEXT)
check("the edit boxes' names", sorted(e.name for e in edits), sorted(["Модель", "Количество", "Цена"]))
# What a screen reader asks of a text as the caret moves by word to its end: every box answers,
# and its one attribute run covers the whole text (a reader would leave the last character out).
for edit in edits:
    text = edit.queryText()
    try:
        length = text.characterCount
        check(f"the last word of {edit.name}", text.getTextAtOffset(length, pyatspi.TEXT_BOUNDARY_WORD_START)[2],
              length)
        check(f"the attribute run of {edit.name}", list(text.getAttributeRun(0, False)[1:]), [0, length])
    except GLib.Error as error:
        failures.append(f"a question about the text of {edit.name}: {error}")
        break
check("the program after questions about the edit boxes' texts", program.poll(), None)

# A click on the stock grid's first cell gives the window and the grid the focus (there is no
# window manager to do it), as a user's click would. The cell is heard focused; until a key
# follows the click it reads unfocused (a screen reader would take it for its focus unheard).
pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
extents = cells.getAccessibleAt(0, 0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
pyatspi.Registry.generateMouseEvent(extents.x + 3, extents.y + 3, "b1c")
check("the focus heard after the click",
      pump(30, until=lambda: (pyatspi.ROLE_TABLE_CELL, "Арбуз") in heard_focus), True)
check("the current cell after the click", cells.getAccessibleAt(0, 0).getState().contains(pyatspi.STATE_SELECTED),
      True)
pump(0.5)
heard_focus.clear()
pyatspi.Registry.generateKeyboardEvent(0xFF54, None, pyatspi.KEY_SYM)  # Down
check("the focused cell after Down", wait_for("a move", lambda: focused_cells(stock) == [(1, 0)]), True)
check("the combo box's value after Down",
      wait_for("the value", lambda: combo.queryText().getText(0, -1) == "Банан"), True)
check("the focused cell's text", cells.getAccessibleAt(1, 0).name, "Банан")
check("the focus a screen reader heard after Down",
      pump(30, until=lambda: (pyatspi.ROLE_TABLE_CELL, "Банан") in heard_focus), True)

# Tab from the quantity into the price: the price box rewrites its text to its edit form and
# selects it as the focus arrives, and a screen reader that hears of the box's caret before its
# focus takes the focus for a caret move and says nothing of it. The focus must come first.
heard_about_price = []


def on_price_event(event):
    if event.source is not None and event.source.name == "Цена":
        heard_about_price.append(event.type if event.type != "object:state-changed:focused"
                                 else f"{event.type}:{event.detail1}")


boxes = {e.name: e for e in edits}
extents = boxes["Количество"].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
heard_focus.clear()
pyatspi.Registry.generateMouseEvent(extents.x + 3, extents.y + 3, "b1c")
pump(30, until=lambda: (pyatspi.ROLE_TEXT, "Количество") in heard_focus)
for kind in ("object:state-changed:focused", "object:text-caret-moved", "object:text-changed",
             "object:text-selection-changed"):
    pyatspi.Registry.registerEventListener(on_price_event, kind)
pump(0.5)
shown_price = boxes["Цена"].queryText().getText(0, -1)
pyatspi.Registry.generateKeyboardEvent(0xFF09, None, pyatspi.KEY_SYM)  # Tab
wait_for("the price's focus", lambda: boxes["Цена"].getState().contains(pyatspi.STATE_FOCUSED))
pump(30, until=lambda: heard_about_price)
edited_price = boxes["Цена"].queryText().getText(0, -1)
check("what a screen reader heard first of the price box as the focus arrived",
      heard_about_price[:1], ["object:state-changed:focused:1"])
check("the price box's selection once focused", boxes["Цена"].queryText().getSelection(0)[:2],
      (0, len(edited_price)))
print(f"The price box shows {shown_price!r}, focused {edited_price!r}; heard: {heard_about_price}")

if failures:
    print("FAILED:\n  " + "\n  ".join(failures), file=sys.stderr)
    sys.exit(1)
print("The program reads as expected through the accessibility bus.")
