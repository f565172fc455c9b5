#include "dbengine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// The alias configuration: where it is looked for, how it is read and how
// alias_set rewrites the user's file. Every test sets the environment that
// names the files itself.
class Aliases : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv("DBENGINE_CONFIG");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  }
  void TearDown() override {
    if (engine)
      api.engine_close(engine);
    unsetenv("DBENGINE_CONFIG");
    unsetenv("XDG_CONFIG_HOME");
  }
  void start() {
    if (engine)
      api.engine_close(engine);
    ASSERT_EQ(api.engine_open(&engine), DBE_OK);
  }
  static std::string contents(const std::filesystem::path &file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string target(const char *name) {
    const char *t = api.alias_target(engine, name);
    return t ? t : "<undefined>";
  }

  TempDir home;
  const dbe_api &api = *dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
};

TEST_F(Aliases, TheNamedFileWinsAndNamesIgnoreCase) {
  std::filesystem::create_directories(home / "config" / "dbengine");
  std::ofstream(home / "config" / "dbengine" / "aliases.conf") << "FIRMA=/from/xdg\n";
  std::ofstream(home / "named.conf") << "# the stock database\n  firma = /from/named  \n\nBAD LINE\nOTHER=/o\n";
  setenv("DBENGINE_CONFIG", (home / "named.conf").c_str(), 1);
  start();
  EXPECT_EQ(target("FIRMA"), "/from/named");
  EXPECT_EQ(target("Other"), "/o");
  EXPECT_EQ(target("BAD LINE"), "<undefined>");
  EXPECT_STREQ(api.config_path(engine), (home / "named.conf").c_str());

  unsetenv("DBENGINE_CONFIG");
  start();
  EXPECT_EQ(target("firma"), "/from/xdg");
}

TEST_F(Aliases, SetReplacesTheDefinitionAndKeepsOtherLines) {
  setenv("DBENGINE_CONFIG", (home / "named.conf").c_str(), 1);
  std::ofstream(home / "named.conf") << "# comment\nFirma=/old\nOTHER=/o\n";
  start();
  ASSERT_EQ(api.alias_set(engine, "FIRMA", "/new dir"), DBE_OK);
  EXPECT_EQ(contents(home / "named.conf"), "# comment\nFIRMA=/new dir\nOTHER=/o\n");
  EXPECT_EQ(target("firma"), "/new dir");
  ASSERT_EQ(api.alias_set(engine, "THIRD", "/t"), DBE_OK);
  EXPECT_EQ(contents(home / "named.conf"), "# comment\nFIRMA=/new dir\nOTHER=/o\nTHIRD=/t\n");
  EXPECT_EQ(api.alias_set(engine, "A=B", "/x"), DBE_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(api.alias_set(engine, "LINE", "/x\nEVIL=/y"), DBE_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(target("EVIL"), "<undefined>");
}

TEST_F(Aliases, SetMakesTheUsersFileAndItsDirectories) {
  start();
  EXPECT_STREQ(api.config_path(engine), (home / "config" / "dbengine" / "aliases.conf").c_str());
  ASSERT_EQ(api.alias_set(engine, "FIRMA", home.path().c_str()), DBE_OK);
  EXPECT_EQ(contents(home / "config" / "dbengine" / "aliases.conf"), "FIRMA=" + home.path().string() + "\n");

  dbe_database *database = nullptr;
  ASSERT_EQ(api.database_open(engine, "FIRMA", &database), DBE_OK);
  api.database_close(database);
}

TEST_F(Aliases, NamesWithSlashOrColonAreDirectories) {
  start();
  dbe_database *database = nullptr;
  ASSERT_EQ(api.database_open(engine, home.path().c_str(), &database), DBE_OK);
  api.database_close(database);
  EXPECT_EQ(api.database_open(engine, (home / "missing").c_str(), &database), DBE_ERR_DIRECTORY);
  EXPECT_EQ(api.database_open(engine, "FIRMA", &database), DBE_ERR_UNKNOWN_DATABASE);
}
