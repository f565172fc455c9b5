/*
 * Checks where the engine library is looked for and which file is finally loaded, using files laid
 * out in a temporary directory. The search settings give an ordered list of candidate paths, and
 * EngineLibrary loads from such a search. The fixtures build on one another: dummy files are
 * enough for the candidate list, real engine copies are needed for loading, and a planted library
 * shows whether foreign code ran. Two outcomes are kept apart: a file with the wrong permissions
 * or owner is skipped, while an accepted file that fails to load ends the search. The last test
 * inspects the run paths of the built files.
 */
#include "data/EngineLibrary.h"
#include "tests/support/TempDir.h"
#include "dbengine.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path &file, const std::string &text, fs::perms perms = fs::perms(0644)) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // mode changes. An existing file is truncated, which lets a test rewrite the settings.
  std::ofstream(file) << text;
  fs::permissions(file, perms);
}

// A real shared library that is not the engine: the one holding cos().
fs::path someOtherLibrary() {
  Dl_info info{};
  // dladdr reports the file that holds an address, so the path is right wherever the system keeps
  // its maths library.
  dladdr(dlsym(RTLD_DEFAULT, "cos"), &info);
  return info.dli_fname;
}

// The engine library built beside this test.
fs::path builtEngine() { return fs::read_symlink("/proc/self/exe").parent_path() / "libdbengine.so"; }

class LoaderSearch : public testing::Test {
protected:
  // Members are initialised in the order declared, so this has to stay above the paths built from
  // it.
  TempDir dir;
  fs::path here = dir / "work";
  fs::path settings = dir / "dbengine.conf";
  EngineLibrarySearch search;

  void SetUp() override {
    fs::create_directory(here);
    writeFile(settings, "");
    search.settingFile = settings;
    search.workingDirectory = here;
    // The name differs from the built libdbengine.so, so the real engine beside the test cannot
    // turn up as a candidate by accident.
    search.libraryName = "libdbengine-test.so";
    // The default list is not empty; clearing it limits the search to the places a test sets up.
    search.programDirectories = {};
  }
};

TEST_F(LoaderSearch, WorkingDirectoryThenLibPathThenTheProgramsOwnSearch) {
  for (const char *name : {"opt", "local", "program"})
    fs::create_directory(dir / name);
  // One byte of text is enough here, because candidates() lists files without loading them.
  for (const fs::path &place : {here, dir / "opt", dir / "local", dir / "program"})
    writeFile(place / "libdbengine-test.so", "x");
  writeFile(settings, "# engine\nLIBPATH=" + (dir / "opt").string() + ":" + (dir / "local").string() + "\n");
  // The directory that does not exist adds no entry: four files are expected from five places.
  search.programDirectories = {(dir / "program").string(), (dir / "missing").string()};
  EXPECT_EQ(search.candidates(),
            (std::vector<std::string>{(here / "libdbengine-test.so").string(),
                                      (dir / "opt" / "libdbengine-test.so").string(),
                                      (dir / "local" / "libdbengine-test.so").string(),
                                      (dir / "program" / "libdbengine-test.so").string()}));
}

TEST_F(LoaderSearch, WithNothingAnywhereNothingIsTried) {
  EXPECT_TRUE(search.candidates().empty());
  // A settings file that is absent counts the same as the empty one written by SetUp.
  search.settingFile = dir / "missing.conf";
  EXPECT_TRUE(search.candidates().empty());
}

// Each case spoils one thing about the file, its links or its directory, and both the check itself
// and the candidate list must turn it down. The cases run in order and share the "shared"
// directory, which the first link case creates and the next one reuses.
TEST_F(LoaderSearch, AnUntrustedFileIsPassedOver) {
  const fs::path library = here / "libdbengine-test.so";
  writeFile(dir / "elsewhere.so", "x");
  struct Case {
    const char *what;
    std::function<void()> make;
  } cases[] = {
      {"group-writable", [&] { writeFile(library, "x", fs::perms(0664)); }},
      {"writable by others", [&] { writeFile(library, "x", fs::perms(0646)); }},
      {"a link into a directory writable by all",
       [&] {
         fs::create_directories(dir / "shared"), fs::permissions(dir / "shared", fs::perms(0777));
         writeFile(dir / "shared" / "elsewhere.so", "x"),
             fs::create_symlink(dir / "shared" / "elsewhere.so", library);
       }},
      {"a link to a link in a directory writable by all",
       [&] {
         // The outer link is made while its target does not exist yet, which symlinks allow. The
         // final file is acceptable; only the middle hop lies in a directory that others can write
         // to, so every step of the chain has to be checked.
         fs::create_symlink(dir / "shared" / "hop.so", library),
             fs::create_symlink(dir / "elsewhere.so", dir / "shared" / "hop.so");
       }},
      {"a directory", [&] { fs::create_directory(library); }},
      {"in a group-writable directory",
       [&] { writeFile(library, "x"), fs::permissions(here, fs::perms(0775)); }},
      {"in a directory writable by all",
       [&] { writeFile(library, "x"), fs::permissions(here, fs::perms(01777)); }},
  };
  for (const Case &c : cases) {
    // remove_all deletes a symlink itself and not its target, so elsewhere.so survives for the
    // later cases.
    fs::remove_all(library);
    fs::remove_all(dir / "shared" / "hop.so");
    // The last two cases loosen this directory. Without the reset, a later case could be refused
    // for the directory's mode and not for its own reason.
    fs::permissions(here, fs::perms(0755));
    c.make();
    EXPECT_FALSE(isTrustedLibraryFile(library)) << c.what;
    EXPECT_TRUE(search.candidates().empty()) << c.what;
  }
  fs::permissions(here, fs::perms(0755));
  fs::remove_all(library);
  writeFile(library, "x", fs::perms(0755));
  EXPECT_TRUE(isTrustedLibraryFile(library));
  fs::remove_all(library);
  // A relative link is resolved from the directory holding it, so this one leads to elsewhere.so
  // one level above "work".
  fs::create_symlink("../elsewhere.so", library);
  EXPECT_TRUE(isTrustedLibraryFile(library)) << "a link in a trusted directory to a trusted file";
}

// Shows the reading rules: blanks around the key and the elements and a trailing carriage return
// are dropped, empty elements vanish, the last LIBPATH line wins and the key is case-sensitive. So
// "/a::/b:" gives just /a and /b.
TEST_F(LoaderSearch, LibPathListsAreRead) {
  struct Case {
    const char *text;
    std::vector<std::string> expected;
  } cases[] = {
      {"LIBPATH=/a:/b\n", {"/a", "/b"}},
      {"  LIBPATH = /a : /b  \r\n", {"/a", "/b"}},
      {"LIBPATH=/a::/b:\n", {"/a", "/b"}},
      {"OTHER=/x\nLIBPATH=/only\n", {"/only"}},
      {"LIBPATH=/old\nLIBPATH=/new\n", {"/new"}},
      {"LIBPATH=\n", {}},
      {"libpath=/a\n", {}},
      {"", {}},
  };
  for (const Case &c : cases) {
    writeFile(settings, c.text);
    EXPECT_EQ(libPathDirectories(settings), c.expected) << c.text;
  }
  EXPECT_TRUE(libPathDirectories(dir / "missing.conf").empty());
}

class LoaderLoading : public LoaderSearch {
protected:
  void copyEngineTo(const fs::path &to, fs::perms perms = fs::perms(0644)) {
    fs::copy_file(builtEngine(), to, fs::copy_options::overwrite_existing);
    // copy_file carries over the source's mode, so the wanted one is set afterwards. The default
    // 0644 has no execute bit, and loading does not need one.
    fs::permissions(to, perms);
  }
};

TEST_F(LoaderLoading, TheEngineInTheWorkingDirectoryIsLoaded) {
  copyEngineTo(here / "libdbengine-test.so");
  EngineLibrary library;
  ASSERT_TRUE(library.load(search));
  EXPECT_EQ(library.loadedFrom(), (here / "libdbengine-test.so").string());
  EXPECT_EQ(library.api()->version, DBE_API_VERSION);
}

// The same EngineLibrary object is used for both attempts, so a refused load must not stop a later
// one. The group-writable copy stays in the working directory and is passed over again the second
// time.
TEST_F(LoaderLoading, AGroupWritableEngineIsNotLoadedButOneInLibPathIs) {
  copyEngineTo(here / "libdbengine-test.so", fs::perms(0664));
  EngineLibrary library;
  EXPECT_FALSE(library.load(search));

  fs::create_directory(dir / "lib");
  copyEngineTo(dir / "lib" / "libdbengine-test.so");
  writeFile(settings, "LIBPATH=" + (dir / "nothing").string() + ":" + (dir / "lib").string() + "\n");
  ASSERT_TRUE(library.load(search));
  EXPECT_EQ(library.loadedFrom(), (dir / "lib" / "libdbengine-test.so").string());
}

TEST_F(LoaderLoading, TheProgramsOwnSearchFindsTheEngineBesideIt) {
  EngineLibrarySearch standard;
  // Library name and program directories keep their defaults here, unlike in the fixture's own
  // search.
  standard.workingDirectory = here;
  standard.settingFile = settings;
  ASSERT_FALSE(standard.programDirectories.empty());
  EngineLibrary library;
  ASSERT_TRUE(library.load(standard));
  // Both sides are made canonical because the search may spell the same file differently, for
  // example through a link.
  EXPECT_EQ(fs::canonical(library.loadedFrom()), fs::canonical(builtEngine()));
}

// The first candidate passes the file check and is a genuine library, yet lacks the engine's entry
// point. The load must then fail outright, although a working engine waits in LIBPATH.
TEST_F(LoaderLoading, ALibraryWithoutTheEntryPointRefusesAndNothingElseIsTried) {
  // A real shared library that is not the engine, found first.
  fs::copy_file(someOtherLibrary(), here / "libdbengine-test.so");
  // The system's copy may have another mode; 0644 makes sure the file is refused for its contents
  // and not for its permissions.
  fs::permissions(here / "libdbengine-test.so", fs::perms(0644));
  fs::create_directory(dir / "lib");
  copyEngineTo(dir / "lib" / "libdbengine-test.so");
  writeFile(settings, "LIBPATH=" + (dir / "lib").string() + "\n");
  EngineLibrary library;
  EXPECT_FALSE(library.load(search));
  EXPECT_FALSE(library.loaded());
}

// An accepted file that is no library also ends the search, wherever it is found. A directory
// without the file does not, as the last part shows once both bad files are gone.
TEST_F(LoaderLoading, AFileThatCannotBeLoadedIsTheEngineThatCannotStart) {
  fs::create_directory(dir / "lib");
  copyEngineTo(dir / "lib" / "libdbengine-test.so");
  writeFile(settings, "LIBPATH=" + (dir / "empty").string() + ":" + (dir / "lib").string() + "\n");
  struct Case {
    const char *what;
    fs::path file;
  } cases[] = {
      {"in the working directory", here / "libdbengine-test.so"},
      {"in the first LIBPATH directory", dir / "empty" / "libdbengine-test.so"},
  };
  fs::create_directory(dir / "empty");
  for (const Case &c : cases) {
    writeFile(c.file, "not a library");
    EngineLibrary library;
    EXPECT_FALSE(library.load(search)) << c.what;
    // Leaves only the next case's bad file in place, and after the last case none at all.
    fs::remove(c.file);
  }
  EngineLibrary library;
  ASSERT_TRUE(library.load(search)) << "a directory without the file is passed over";
  EXPECT_EQ(library.loadedFrom(), (dir / "lib" / "libdbengine-test.so").string());
}

// Where a library owned by another user is planted, with the user to own it.
constexpr uid_t kOtherUser = 65534;

// The planted library, and a real engine in a later LIBPATH directory that
// must be the one loaded instead. Each case plants the library in one place
// where it must not be trusted; its constructor leaves a marker if it runs.
class PlantedLibrary : public LoaderLoading {
protected:
  fs::path marker = dir / "marker";
  fs::path good = dir / "good";
  fs::path started = dir / "started"; // the process's working directory
  // Read while the fixture is constructed, before SetUp changes directory, so that TearDown can go
  // back.
  fs::path previousDirectory = fs::current_path();

  void SetUp() override {
    LoaderLoading::SetUp();
    // Has to be set before any load, since the planted library's constructor runs during the load
    // itself.
    setenv("SKLAD_PLANTED_MARKER", marker.c_str(), 1);
    fs::create_directories(good);
    fs::create_directories(started / "lib");
    copyEngineTo(good / "libdbengine-test.so");
    // The process directory is kept apart from search.workingDirectory. A relative element that
    // was wrongly followed would therefore find a library planted here, which the ordinary working
    // directory lookup would not.
    fs::current_path(started);
  }
  void TearDown() override {
    fs::current_path(previousDirectory);
    unsetenv("SKLAD_PLANTED_MARKER");
  }
  void plant(const fs::path &to, fs::perms perms = fs::perms(0644)) {
    fs::create_directories(to.parent_path());
    fs::copy_file(plantedLibrary(), to, fs::copy_options::overwrite_existing);
    fs::permissions(to, perms);
  }
  // Puts the good directory last, so libPath("lib") writes "LIBPATH=lib:" followed by its path.
  // With an empty list the leading empty element is dropped and only the good directory remains.
  void libPath(const std::string &list) {
    writeFile(settings, "LIBPATH=" + list + ":" + good.string() + "\n");
  }
  static fs::path plantedLibrary() { return builtEngine().parent_path() / "libplanted_engine.so"; }
};

TEST_F(PlantedLibrary, NeverRunsFromAnUntrustedPlace) {
  const std::string name = "libdbengine-test.so";
  const fs::path shared = dir / "shared";
  struct Case {
    const char *what;
    bool needsRoot;
    std::function<void()> make;
  } cases[] = {
      {"working directory, group-writable file", false, [&] { plant(here / name, fs::perms(0664)); }},
      {"working directory writable by all", false,
       [&] { plant(here / name), fs::permissions(here, fs::perms(0777)); }},
      {"working directory, a link into a directory writable by all", false,
       [&] {
         plant(shared / "real.so"), fs::permissions(shared, fs::perms(0777));
         fs::create_symlink(shared / "real.so", here / name);
       }},
      {"LIBPATH directory writable by all", false,
       [&] { plant(shared / name), fs::permissions(shared, fs::perms(0777)), libPath(shared.string()); }},
      {"LIBPATH, file writable by all", false,
       [&] { plant(shared / name, fs::perms(0666)), libPath(shared.string()); }},
      {"LIBPATH, a link in a directory writable by all", false,
       [&] {
         // The real file lies in an ordinary directory; it is the directory holding the link that
         // others can write to, and so they could redirect it.
         plant(dir / "real.so"), fs::create_directories(shared),
             fs::create_symlink(dir / "real.so", shared / name);
         fs::permissions(shared, fs::perms(0777)), libPath(shared.string());
       }},
      {"LIBPATH, file of another user", true,
       [&] {
         // The mode is fixed at 0755 first, which leaves the file's owner as the only ground for
         // refusal.
         plant(shared / name), fs::permissions(shared, fs::perms(0755)), libPath(shared.string()),
             (void)chown((shared / name).c_str(), kOtherUser, kOtherUser);
       }},
      {"LIBPATH, directory of another user", true,
       [&] {
         plant(shared / name), libPath(shared.string()), (void)chown(shared.c_str(), kOtherUser, kOtherUser);
       }},
      {"LIBPATH=.", false, [&] { plant(started / name), libPath("."); }},
      {"LIBPATH=lib", false, [&] { plant(started / "lib" / name), libPath("lib"); }},
      {"an empty element of the program's search", false,
       [&] {
         // To the dynamic loader an empty path element means the current directory, which is where
         // this copy is planted.
         plant(started / name), libPath(""), search.programDirectories = {"", good.string()};
       }},
      {"a relative element of the program's search", false,
       [&] {
         plant(started / "lib" / name), libPath(""), search.programDirectories = {"lib", "./", good.string()};
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Only root may give a file to another user, so without root these cases are reported and
    // skipped.
    if (c.needsRoot && getuid() != 0) {
      std::printf("skipped \"%s\": making a file of another user needs root\n", c.what);
      continue;
    }
    // Clears all that an earlier case may have planted, including loosened directories, so each
    // case stands alone.
    for (const fs::path &place : {here, shared, started / name, started / "lib" / name, dir / "real.so"})
      fs::remove_all(place);
    fs::create_directories(here);
    fs::permissions(here, fs::perms(0755));
    // A marker left by one case would otherwise be blamed on the next.
    fs::remove(marker);
    // These defaults come before make(), which replaces them where a case needs its own lists.
    libPath("");
    search.programDirectories = {};
    c.make();
    EngineLibrary library;
    EXPECT_TRUE(library.load(search));
    EXPECT_EQ(library.loadedFrom(), (good / name).string());
    // Checked apart from the loaded path: a library that was opened and then rejected would
    // already have run its constructor.
    EXPECT_FALSE(fs::exists(marker)) << "the planted library ran";
  }
}

// The build's programs and libraries find what they need beside them
// ($ORIGIN) and nowhere that an empty element of their RUNPATH would name.
TEST(BuiltRunPath, HasNoEmptyOrRelativeElement) {
  const fs::path bin = builtEngine().parent_path();
  for (const fs::path &file : {fs::read_symlink("/proc/self/exe"), builtEngine(), bin / "dbengine"}) {
    if (!fs::exists(file))
      continue;
    std::string command = "readelf -d '" + file.string() + "'";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, n);
    // A non-zero status means readelf failed, and its output could not be relied on.
    ASSERT_EQ(pclose(pipe), 0) << command;
    // The text matches both "runpath: [" and "rpath: [", whichever tag the linker wrote.
    const auto at = output.find("path: [");
    ASSERT_NE(at, std::string::npos) << file;
    // The marker is 7 characters long, so the list starts at at + 7 and ends before the closing
    // bracket.
    const std::string list = output.substr(at + 7, output.find(']', at) - at - 7);
    std::size_t start = 0;
    // The condition is <= so that an empty element at the end is seen too. For "$ORIGIN:" the size
    // is 8 and the colon is at 7; the next start is 8, which yields "" and fails the check.
    for (std::size_t colon; start <= list.size(); start = colon + 1) {
      colon = std::min(list.find(':', start), list.size());
      const std::string element = list.substr(start, colon - start);
      // rfind with position 0 tests for a prefix. An empty string has no such prefix and is not an
      // absolute path, so it fails like any relative one.
      EXPECT_TRUE(element.rfind("$ORIGIN", 0) == 0 || fs::path(element).is_absolute())
          << file << ": \"" << element << "\" in " << list;
    }
  }
}

} // namespace
