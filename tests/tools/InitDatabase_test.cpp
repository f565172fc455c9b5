/*
 * Runs the dbengine program's init command as a separate run per call and checks what it leaves
 * behind: exit status, messages, the alias and the SQLite files NAIM.db and NALICH.DB. The fixture
 * gives each test a fresh temporary folder and passes its paths through the environment, so later
 * runs in one test see what earlier ones made. Tests change the machine file, the tables or the
 * data path between runs, then read the databases directly.
 */
#include "tests/support/SqliteFile.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/DbengineRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

// `dbengine init FIRMA --demo` run with a home, data and configuration of its
// own: the user's aliases file and an empty machine's file, so that nothing of
// this machine defines FIRMA.
class InitDatabase : public testing::Test {
protected:
  // Members are initialised before this body, so the path is ready. The braces matter: with
  // parentheses the statement would declare a local variable named machine and create no file.
  InitDatabase() { std::ofstream{machine}; }

  std::map<std::string, std::string> environment() const {
    return {{"HOME", (home / "home").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"DBENGINE_CONFIG", ""},
            {"DBENGINE_SYSTEM_CONFIG", machine.string()}};
  }
  ProgramResult prepare(const std::vector<std::string> &args = {"init", "FIRMA", "--demo"}) {
    return runDbengine(args, environment());
  }
  std::filesystem::path firma() const { return home / "data" / "sklad" / "FIRMA"; }

  // Must stay declared before machine and config, whose initialisers read it.
  TempDir home;
  std::filesystem::path machine = home / "machine.conf";
  std::filesystem::path config = home / "config" / "dbengine" / "aliases.conf";
};

TEST_F(InitDatabase, MakesTheDemoDatabase) {
  auto result = prepare();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // A second run has to resolve the alias, so the first must have left it where later runs find
  // it.
  EXPECT_EQ(runDbengine({"alias", "FIRMA"}, environment()).out, firma().string() + "\n");

  SqliteFile products(firma() / "NAIM.db");
  EXPECT_EQ(products.scalar("SELECT count(*) FROM NAIM"), "12");
  // SQLite's length counts characters in text, not bytes, so a Cyrillic name of 20 letters still
  // passes.
  EXPECT_EQ(products.scalar("SELECT max(length(Naim)) <= 20 FROM NAIM"), "1");
  SqliteFile stock(firma() / "NALICH.DB");
  EXPECT_GE(std::stoi(stock.scalar("SELECT count(*) FROM NALICH")), 30);
  EXPECT_EQ(stock.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'Naim'"), "1");
  // Every stock record names a product, and prices have kopecks.
  stock.exec("ATTACH '" + (firma() / "NAIM.db").string() + "' AS p");
  EXPECT_EQ(stock.scalar("SELECT count(*) FROM NALICH WHERE Naim NOT IN (SELECT Naim FROM p.NAIM)"), "0");
  EXPECT_EQ(stock.scalar("SELECT count(*) FROM NALICH WHERE Zena IS NULL OR Kolvo IS NULL OR Model IS NULL"),
            "0");
  // A price of 12.50 differs from its rounded 13 and counts; 12.00 does not.
  EXPECT_GT(std::stoi(stock.scalar("SELECT count(*) FROM NALICH WHERE Zena <> round(Zena)")), 0);
}

TEST_F(InitDatabase, SecondRunKeepsWhatIsThere) {
  ASSERT_EQ(prepare().status, 0);
  // Both edits leave marks that recreating or refilling the tables would undo: one product instead
  // of 12, and 999 in every stock row.
  SqliteFile(firma() / "NAIM.db").exec("DELETE FROM NAIM WHERE Naim <> 'Утюг'");
  SqliteFile(firma() / "NALICH.DB").exec("UPDATE NALICH SET Kolvo = 999");

  auto again = prepare();
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(SqliteFile(firma() / "NAIM.db").rows("SELECT Naim FROM NAIM"),
            (std::vector<std::vector<std::string>>{{"Утюг"}}));
  EXPECT_EQ(SqliteFile(firma() / "NALICH.DB").scalar("SELECT count(*) FROM NALICH WHERE Kolvo <> 999"), "0");
}

TEST_F(InitDatabase, KeepsAnAliasDefinedElsewhere) {
  TempDir elsewhere;
  // The temporary stream closes at the end of the statement, so the alias is on disk before the
  // program starts.
  std::ofstream(machine) << "FIRMA=" << elsewhere.path().string() << "\n";
  auto result = prepare();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "NAIM.db"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "NALICH.DB"));
  EXPECT_FALSE(std::filesystem::exists(firma()));
  EXPECT_FALSE(std::filesystem::exists(config)); // the machine's definition is not copied
}

TEST_F(InitDatabase, WithoutDemoTheTablesAreEmpty) {
  auto result = prepare({"init", "Lager"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const auto lager = home / "data" / "sklad" / "Lager";
  EXPECT_EQ(SqliteFile(lager / "NAIM.db").scalar("SELECT count(*) FROM NAIM"), "0");
  EXPECT_EQ(SqliteFile(lager / "NALICH.DB").scalar("SELECT count(*) FROM NALICH"), "0");
  // The demonstration records go only into tables it makes.
  auto demo = prepare({"init", "Lager", "--demo"});
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  EXPECT_EQ(SqliteFile(lager / "NAIM.db").scalar("SELECT count(*) FROM NAIM"), "0");
}

TEST_F(InitDatabase, FailsWithOneLineWhenTheUsersFolderCannotBeMade) {
  // A regular file at this path stops data/sklad/FIRMA from being created beneath it.
  std::ofstream(home / "data") << "a file where the data folder should be";
  auto result = prepare();
  EXPECT_EQ(result.status, 1);
  // Searching backwards from position 0 can match only at the start, so 0 means the message has
  // this prefix.
  EXPECT_EQ(result.err.rfind("dbengine: ", 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

} // namespace
