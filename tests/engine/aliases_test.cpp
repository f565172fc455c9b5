/*
 * Runs the engine's alias functions on real files in a temporary folder. A test writes its files
 * and sets the variables first, because engine_open reads the configuration; start() then opens
 * the engine, and a second start() opens a fresh one to pick up a changed environment. What the
 * engine holds is read back through listed(), target() and contexts(), which share the one engine
 * handle and need it open. What alias_set and alias_remove leave on disk is read separately
 * through contents(), so memory and file are checked against each other.
 */
#include "dbengine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

// The alias configuration: where it is looked for, how it is read and how
// alias_set rewrites the user's file. Every test sets the environment that
// names the files itself, the machine's file included.
class Aliases : public ::testing::Test {
protected:
  void SetUp() override {
    // A value left over from the caller's environment would replace both other files, so it is
    // removed first. The folders named below are not created here; until a test writes them there
    // is no configuration at all.
    unsetenv("DBENGINE_CONFIG");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("DBENGINE_SYSTEM_CONFIG", machineFile().c_str(), 1);
  }
  void TearDown() override {
    // The pointer is tested and not the result of opening, because a failed engine_open can still
    // hand back an engine that carries the error.
    if (engine)
      api.engine_close(engine);
    // The environment belongs to the whole process, so values left set would reach later tests.
    unsetenv("DBENGINE_CONFIG");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("DBENGINE_SYSTEM_CONFIG");
  }
  std::filesystem::path machineFile() const { return home / "machine.conf"; }
  std::filesystem::path usersFile() const { return home / "config" / "dbengine" / "aliases.conf"; }
  // Missing folders are made on the way. Binary mode stores line ends and byte-order marks just as
  // the test gives them.
  void write(const std::filesystem::path &file, const std::string &text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // Every alias in force as "NAME=target@file" lines.
  std::string listed() {
    // Entries are numbered from 1. Only the last part of each path is kept, so the expected text
    // does not depend on where the temporary folder is.
    std::string all;
    for (int number = 1; number <= api.alias_count(engine); ++number) {
      const char *name, *aliasTarget, *file;
      EXPECT_EQ(api.alias_entry(engine, number, &name, &aliasTarget, &file), DBE_OK);
      all += std::string(name) + "=" + aliasTarget + "@" + std::filesystem::path(file).filename().string() +
             "\n";
    }
    return all;
  }
  std::vector<std::string> contexts() {
    std::vector<std::string> all;
    const char *context;
    // There is no count to ask for, so the loop runs until a number past the last entry gives
    // something other than DBE_OK. The two values not needed are passed as null.
    for (int number = 1; api.error_entry(engine, number, nullptr, nullptr, &context) == DBE_OK; ++number)
      all.push_back(context);
    return all;
  }
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  void start() {
    if (engine)
      api.engine_close(engine);
    ASSERT_EQ(api.engine_open(&engine), DBE_OK);
  }
  static std::string contents(const std::filesystem::path &file) {
    // A file that is not there reads as empty text, so tests that care about its existence check
    // that separately.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string target(const char *name) {
    const char *t = api.alias_target(engine, name);
    // A string cannot be built from a null pointer, and the marker also keeps an unknown alias
    // apart from an empty target.
    return t ? t : "<undefined>";
  }

  TempDir home;
  const dbe_api &api = *dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
};

TEST_F(Aliases, TheNamedFileWinsAndNamesIgnoreCase) {
  std::filesystem::create_directories(home / "config" / "dbengine");
  std::ofstream(home / "config" / "dbengine" / "aliases.conf") << "FIRMA=/from/xdg\n";
  // The blanks around name and target are dropped. BAD LINE has no = and is passed over without
  // stopping the reading, since OTHER after it still counts.
  std::ofstream(home / "named.conf")
      << "# the stock database\n  firma = /from/named  \n\nBAD LINE\nOTHER=/o\n";
  setenv("DBENGINE_CONFIG", (home / "named.conf").c_str(), 1);
  start();
  EXPECT_EQ(target("FIRMA"), "/from/named");
  EXPECT_EQ(target("Other"), "/o");
  EXPECT_EQ(target("BAD LINE"), "<undefined>");
  EXPECT_STREQ(api.config_path(engine), (home / "named.conf").c_str());

  // The variable is looked at when an engine opens, so the switch back to the user's file needs a
  // new start().
  unsetenv("DBENGINE_CONFIG");
  start();
  EXPECT_EQ(target("firma"), "/from/xdg");
  EXPECT_STREQ(api.config_path(engine), usersFile().c_str());
}

// Each layer of files, and which definitions are in force: the machine's
// file, then the user's over it; $DBENGINE_CONFIG alone when set, even when
// its file is not there.
struct LayerCase {
  // The text also becomes the test's name, reduced to its letters and digits, so two cases must
  // still differ after that.
  const char *what;
  std::optional<std::string> machine, user, named; // a file's text; nullopt: no file
  bool nameSet;                                    // $DBENGINE_CONFIG names "named.conf"
  // The expected result of listed(), compared whole, so the order of the aliases counts as well as
  // their targets.
  const char *listing;
};

class AliasLayers : public Aliases, public testing::WithParamInterface<LayerCase> {};

TEST_P(AliasLayers, ReadsTheLayersInOrder) {
  const LayerCase &c = GetParam();
  // An absent text makes no file, whereas an empty text would make an empty one.
  if (c.machine)
    write(machineFile(), *c.machine);
  if (c.user)
    write(usersFile(), *c.user);
  if (c.named)
    write(home / "named.conf", *c.named);
  // Set independently of the file's text, so a case can name a file that does not exist.
  if (c.nameSet)
    setenv("DBENGINE_CONFIG", (home / "named.conf").c_str(), 1);
  start();
  EXPECT_EQ(listed(), c.listing);
}

// In "user over machine" the user's firma replaces the machine's FIRMA and shows in the user's
// spelling, OWN follows, and SHARED comes last from the machine's file. With a named file absent
// the listing is empty: the other two are not used instead. In the byte-order mark case the mark
// must not become part of the first name, nor the carriage returns part of the targets. A line
// such as =/e, with no name, defines nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AliasLayers,
    testing::Values(
        LayerCase{"machine alone", "FIRMA=/m\n", std::nullopt, std::nullopt, false,
                  "FIRMA=/m@machine.conf\n"},
        LayerCase{"user over machine", "FIRMA=/m\nSHARED=/s\n", "firma = /u\nOWN=/o\n", std::nullopt, false,
                  "firma=/u@aliases.conf\nOWN=/o@aliases.conf\nSHARED=/s@machine.conf\n"},
        LayerCase{"user alone", std::nullopt, "FIRMA=/u\n", std::nullopt, false, "FIRMA=/u@aliases.conf\n"},
        LayerCase{"named file alone", "SHARED=/s\n", "FIRMA=/u\n", "ZZ=/z\n", true, "ZZ=/z@named.conf\n"},
        LayerCase{"named file absent", "SHARED=/s\n", "FIRMA=/u\n", std::nullopt, true, ""},
        LayerCase{"byte-order mark", std::nullopt,
                  "\xEF\xBB\xBF"
                  "FIRMA=/b\r\nX=/x\r\n",
                  std::nullopt, false, "FIRMA=/b@aliases.conf\nX=/x@aliases.conf\n"},
        LayerCase{"comments, blanks and lines without =", std::nullopt, "# FIRMA=/c\n\n  \nBAD\n=/e\nA=/a\n",
                  std::nullopt, false, "A=/a@aliases.conf\n"}),
    [](const testing::TestParamInfo<LayerCase> &info) {
      // Test names may not hold blanks or punctuation, so "user over machine" becomes
      // "userovermachine". The cast is needed because isalnum is undefined for negative char
      // values.
      std::string name;
      for (const char *p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
          name += *p;
      return name;
    });

TEST_F(Aliases, AFolderInPlaceOfTheFileIsTheFailureAndNamesTheFile) {
  std::filesystem::create_directories(usersFile()); // a folder where the file should be
  EXPECT_EQ(api.engine_open(&engine), DBE_ERR_CONFIG);
  // Opening fails and yet gives an engine, the only place the details can be read from. The calls
  // below need it.
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(api.error_code(engine), DBE_ERR_CONFIG);
  // Both entries are indexed below, so their number must be certain first.
  ASSERT_EQ(contexts().size(), 2u);
  EXPECT_EQ(contexts()[0], "File: " + usersFile().string());
  // Only one word of the reason is looked for, which leaves its wording free to change.
  EXPECT_NE(contexts()[1].find("folder"), std::string::npos) << contexts()[1];
}

TEST_F(Aliases, AFileThatCannotBeReadIsTheFailureAndNamesTheFile) {
  write(usersFile(), "FIRMA=/u\n");
  std::filesystem::permissions(usersFile(), std::filesystem::perms::none);
  // Permissions do not stop root, so the test tries the file itself before expecting the engine to
  // fail on it.
  if (std::ifstream(usersFile()).is_open())
    GTEST_SKIP() << "this user reads files whatever their permissions (root): no unreadable file to try";
  EXPECT_EQ(api.engine_open(&engine), DBE_ERR_CONFIG);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(contexts().at(0), "File: " + usersFile().string());
}

TEST_F(Aliases, RemoveTakesTheUsersDefinitionAndTheMachinesShowsAgain) {
  write(machineFile(), "FIRMA=/m\n");
  // The user's file defines the alias twice in different case. Both lines must go, or /again would
  // come into force once /u is removed.
  write(usersFile(), "# mine\nFIRMA=/u\nfirma=/again\nOTHER=/o\n");
  start();
  ASSERT_EQ(api.alias_remove(engine, "Firma"), DBE_OK);
  EXPECT_EQ(contents(usersFile()), "# mine\nOTHER=/o\n");
  EXPECT_EQ(target("FIRMA"), "/m");
  // The alias still has a target, but from the machine's file, which removal does not touch. With
  // no definition left in the user's file the call fails and both files stay as they are.
  EXPECT_EQ(api.alias_remove(engine, "FIRMA"), DBE_ERR_UNKNOWN_DATABASE);
  EXPECT_EQ(contents(machineFile()), "FIRMA=/m\n");
  EXPECT_EQ(contents(usersFile()), "# mine\nOTHER=/o\n");
}

TEST_F(Aliases, RemovingWhatNoFileDefinesMakesNoFile) {
  start();
  EXPECT_EQ(api.alias_remove(engine, "NOPE"), DBE_ERR_UNKNOWN_DATABASE);
  EXPECT_FALSE(std::filesystem::exists(usersFile()));
}

TEST_F(Aliases, TargetsAreAbsoluteDirectoriesOrUrisStoredAsTheyAre) {
  start();
  // The URI has = signs, an & and a %20 of its own, so cutting it at a later = or decoding it
  // would change the text.
  const std::string uri = "postgresql://stock@db.example:5433/firma?sslmode=require&application_name=a%20b";
  ASSERT_EQ(api.alias_set(engine, "PG", uri.c_str()), DBE_OK);
  EXPECT_EQ(target("PG"), uri);
  EXPECT_EQ(contents(usersFile()), "PG=" + uri + "\n");
  // An empty target is refused too, and ~ is not expanded, so ~/firma counts as relative.
  for (const char *relative : {"data/firma", "./firma", "", "~/firma"})
    EXPECT_EQ(api.alias_set(engine, "REL", relative), DBE_ERR_INVALID_ARGUMENT) << relative;
  EXPECT_EQ(target("REL"), "<undefined>");
}

TEST_F(Aliases, SetKeepsTheFilesModeItsLinkAndItsByteOrderMark) {
  // The literal is in two pieces because a hex escape takes in every hex digit after it: the F of
  // FIRMA would be read as part of \xBF.
  write(home / "real" / "aliases.conf", "\xEF\xBB\xBF"
                                        "FIRMA=/old\n");
  std::filesystem::permissions(home / "real" / "aliases.conf", std::filesystem::perms(0640));
  std::filesystem::create_directories(usersFile().parent_path());
  // A relative link is resolved from the folder it lies in, so ../../real leads from
  // config/dbengine up to home and down to real.
  std::filesystem::create_symlink("../../real/aliases.conf", usersFile());
  start();
  ASSERT_EQ(api.alias_set(engine, "FIRMA", "/new"), DBE_OK);
  // Putting a new file at the link's own path would turn the link into a plain file and leave the
  // real one with /old.
  EXPECT_TRUE(std::filesystem::is_symlink(usersFile()));
  EXPECT_EQ(contents(home / "real" / "aliases.conf"), "\xEF\xBB\xBF"
                                                      "FIRMA=/new\n");
  struct stat info;
  ASSERT_EQ(stat((home / "real" / "aliases.conf").c_str(), &info), 0);
  // The mask drops the bits for the file's type and leaves the permissions.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(home / "real"))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  // The lock file does stay, and it lies beside the real file, not beside the link.
  EXPECT_EQ(names, (std::vector<std::string>{"aliases.conf", "aliases.conf.lock"}));
}

TEST_F(Aliases, SetReplacesTheDefinitionAndKeepsOtherLines) {
  setenv("DBENGINE_CONFIG", (home / "named.conf").c_str(), 1);
  std::ofstream(home / "named.conf") << "# comment\nFirma=/old\nOTHER=/o\n";
  start();
  ASSERT_EQ(api.alias_set(engine, "FIRMA", "/new dir"), DBE_OK);
  // The line is replaced where it stood and takes the spelling of the call, so Firma becomes
  // FIRMA. A name not yet in the file, such as THIRD below, goes to the end.
  EXPECT_EQ(contents(home / "named.conf"), "# comment\nFIRMA=/new dir\nOTHER=/o\n");
  EXPECT_EQ(target("firma"), "/new dir");
  ASSERT_EQ(api.alias_set(engine, "THIRD", "/t"), DBE_OK);
  EXPECT_EQ(contents(home / "named.conf"), "# comment\nFIRMA=/new dir\nOTHER=/o\nTHIRD=/t\n");
  // Such a name could not be read back: the line A=B=/x would define A with the target B=/x.
  EXPECT_EQ(api.alias_set(engine, "A=B", "/x"), DBE_ERR_INVALID_ARGUMENT);
  // A line break in the target would add a second line to the file, and with it an alias named
  // EVIL.
  EXPECT_EQ(api.alias_set(engine, "LINE", "/x\nEVIL=/y"), DBE_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(target("EVIL"), "<undefined>");
}

TEST_F(Aliases, SetMakesTheUsersFileAndItsDirectories) {
  start();
  // The path is known before the file exists, so it tells where alias_set will write.
  EXPECT_STREQ(api.config_path(engine), (home / "config" / "dbengine" / "aliases.conf").c_str());
  // The target is a folder that exists, because the alias is used to open a database below.
  ASSERT_EQ(api.alias_set(engine, "FIRMA", home.path().c_str()), DBE_OK);
  EXPECT_EQ(contents(home / "config" / "dbengine" / "aliases.conf"), "FIRMA=" + home.path().string() + "\n");

  dbe_database *database = nullptr;
  ASSERT_EQ(api.database_open(engine, "FIRMA", &database), DBE_OK);
  api.database_close(database);
}

TEST_F(Aliases, NamesWithSlashOrColonAreDirectories) {
  start();
  dbe_database *database = nullptr;
  // The path contains slashes, so it is opened directly, with no alias defined.
  ASSERT_EQ(api.database_open(engine, home.path().c_str(), &database), DBE_OK);
  api.database_close(database);
  // The form of the name decides the failure: a path fails as a missing directory, a plain word as
  // an unknown alias.
  EXPECT_EQ(api.database_open(engine, (home / "missing").c_str(), &database), DBE_ERR_DIRECTORY);
  EXPECT_EQ(api.database_open(engine, "FIRMA", &database), DBE_ERR_UNKNOWN_DATABASE);
}
