#include "data/EngineLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path &file, const std::string &text, fs::perms perms = fs::perms(0644)) {
  std::ofstream(file) << text;
  fs::permissions(file, perms);
}

// A real shared library that is not the engine: the one holding cos().
fs::path someOtherLibrary() {
  Dl_info info{};
  dladdr(dlsym(RTLD_DEFAULT, "cos"), &info);
  return info.dli_fname;
}

// The engine library built beside this test.
fs::path builtEngine() { return fs::read_symlink("/proc/self/exe").parent_path() / "libdbengine.so"; }

class LoaderSearch : public testing::Test {
protected:
  TempDir dir;
  fs::path here = dir / "work";
  fs::path settings = dir / "dbengine.conf";
  EngineLibrarySearch search;

  void SetUp() override {
    fs::create_directory(here);
    writeFile(settings, "");
    search.settingFile = settings;
    search.workingDirectory = here;
    search.libraryName = "libdbengine-test.so";
    search.programDirectories = {};
  }
};

TEST_F(LoaderSearch, WorkingDirectoryThenLibPathThenTheStandardSearch) {
  writeFile(here / "libdbengine-test.so", "x");
  writeFile(settings, "# engine\nLIBPATH=/opt/engine/lib:/usr/local/lib/engine\n");
  search.programDirectories = {"/program/bin"};
  EXPECT_EQ(search.candidates(),
            (std::vector<std::string>{(here / "libdbengine-test.so").string(),
                                      "/opt/engine/lib/libdbengine-test.so",
                                      "/usr/local/lib/engine/libdbengine-test.so",
                                      "/program/bin/libdbengine-test.so", "libdbengine-test.so"}));
}

TEST_F(LoaderSearch, WithNothingAnywhereOnlyTheBareNameIsLeft) {
  EXPECT_EQ(search.candidates(), std::vector<std::string>{"libdbengine-test.so"});
  search.settingFile = dir / "missing.conf";
  EXPECT_EQ(search.candidates(), std::vector<std::string>{"libdbengine-test.so"});
}

TEST_F(LoaderSearch, AnUntrustedFileInTheWorkingDirectoryIsPassedOver) {
  const fs::path library = here / "libdbengine-test.so";
  writeFile(dir / "elsewhere.so", "x");
  struct Case {
    const char *what;
    std::function<void()> make;
  } cases[] = {
      {"group-writable", [&] { writeFile(library, "x", fs::perms(0664)); }},
      {"writable by others", [&] { writeFile(library, "x", fs::perms(0646)); }},
      {"a symbolic link", [&] { fs::create_symlink(dir / "elsewhere.so", library); }},
      {"a directory", [&] { fs::create_directory(library); }},
  };
  for (const Case &c : cases) {
    fs::remove_all(library);
    c.make();
    EXPECT_FALSE(isTrustedLibraryFile(library)) << c.what;
    EXPECT_EQ(search.candidates(), std::vector<std::string>{"libdbengine-test.so"}) << c.what;
  }
  fs::remove_all(library);
  writeFile(library, "x", fs::perms(0755));
  EXPECT_TRUE(isTrustedLibraryFile(library));
}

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
  standard.workingDirectory = here;
  standard.settingFile = settings;
  ASSERT_FALSE(standard.programDirectories.empty());
  EXPECT_EQ(standard.candidates().back(), "libdbengine.so");
  EngineLibrary library;
  ASSERT_TRUE(library.load(standard));
  EXPECT_EQ(fs::canonical(library.loadedFrom()), fs::canonical(builtEngine()));
}

TEST_F(LoaderLoading, ALibraryWithoutTheEntryPointRefusesAndNothingElseIsTried) {
  // A real shared library that is not the engine, found first.
  fs::copy_file(someOtherLibrary(), here / "libdbengine-test.so");
  fs::permissions(here / "libdbengine-test.so", fs::perms(0644));
  fs::create_directory(dir / "lib");
  copyEngineTo(dir / "lib" / "libdbengine-test.so");
  writeFile(settings, "LIBPATH=" + (dir / "lib").string() + "\n");
  EngineLibrary library;
  EXPECT_FALSE(library.load(search));
  EXPECT_FALSE(library.loaded());
}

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
    fs::remove(c.file);
  }
  EngineLibrary library;
  ASSERT_TRUE(library.load(search)) << "a directory without the file is passed over";
  EXPECT_EQ(library.loadedFrom(), (dir / "lib" / "libdbengine-test.so").string());
}

} // namespace
