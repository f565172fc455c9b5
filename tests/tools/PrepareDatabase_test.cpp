/*
 * Runs scripts/prepare-database.sh under bash as a child process and checks the SQLite files it
 * leaves behind. The fixture points the script's home, data and configuration variables into a
 * temporary directory and hands it the dbengine built beside the tests. The tests check the
 * contents after a first run, that a second run keeps edited records, and that an alias set
 * beforehand decides where the tables go.
 */
#include "tests/support/SqliteFile.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Found from this source file's own path: three parent steps lead from tests/tools to the root, so
// the source tree must be in place when the tests run.
const std::filesystem::path kScript =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "scripts" / "prepare-database.sh";

// The preparing script run with a home, data and configuration of its own.
// The aliases file exists from the start, empty, so that no machine-wide
// file behind it defines FIRMA.
class PrepareDatabase : public testing::Test {
protected:
  PrepareDatabase() { std::ofstream{config}; }

  ProgramResult prepare() {
    return runProgram({"/bin/bash", kScript.string()}, {{"HOME", (home / "home").string()},
                                                         {"XDG_DATA_HOME", (home / "data").string()},
                                                         {"XDG_CONFIG_HOME", (home / "config").string()},
                                                         {"DBENGINE_CONFIG", config.string()},
                                                         {"DBENGINE", builtProgram("dbengine").string()}});
  }
  std::filesystem::path firma() const { return home / "data" / "sklad" / "FIRMA"; }

  TempDir home;
  // Must stay declared after home, since members are initialised in that order and this path is
  // built from it.
  std::filesystem::path config = home / "aliases.conf";
};

TEST_F(PrepareDatabase, MakesTheDemoDatabase) {
  auto result = prepare();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(runDbengine({"alias", "FIRMA"}, {{"DBENGINE_CONFIG", config.string()}}).out, firma().string() + "\n");

  SqliteFile products(firma() / "NAIM.db");
  EXPECT_EQ(products.scalar("SELECT count(*) FROM NAIM"), "12");
  // SQLite's length() counts characters, so a Cyrillic name of 20 letters passes although it takes
  // 40 bytes in UTF-8.
  EXPECT_EQ(products.scalar("SELECT max(length(Naim)) <= 20 FROM NAIM"), "1");
  SqliteFile stock(firma() / "NALICH.DB");
  EXPECT_GE(std::stoi(stock.scalar("SELECT count(*) FROM NALICH")), 30);
  EXPECT_EQ(stock.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'Naim'"), "1");
  // Every stock record names a product, and prices have kopecks.
  stock.exec("ATTACH '" + (firma() / "NAIM.db").string() + "' AS p");
  EXPECT_EQ(stock.scalar("SELECT count(*) FROM NALICH WHERE Naim NOT IN (SELECT Naim FROM p.NAIM)"), "0");
  EXPECT_EQ(stock.scalar("SELECT count(*) FROM NALICH WHERE Zena IS NULL OR Kolvo IS NULL OR Model IS NULL"), "0");
  // A price differs from its rounded value only when it has a fraction, as 10.5 does from 11; one
  // such price is enough.
  EXPECT_GT(std::stoi(stock.scalar("SELECT count(*) FROM NALICH WHERE Zena <> round(Zena)")), 0);
}

TEST_F(PrepareDatabase, SecondRunKeepsWhatIsThere) {
  ASSERT_EQ(prepare().status, 0);
  // Leaves one product of the twelve and marks the stock records with 999, so a second filling
  // would show as extra rows or other quantities.
  SqliteFile(firma() / "NAIM.db").exec("DELETE FROM NAIM WHERE Naim <> 'Утюг'");
  SqliteFile(firma() / "NALICH.DB").exec("UPDATE NALICH SET Kolvo = 999");

  auto again = prepare();
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(SqliteFile(firma() / "NAIM.db").rows("SELECT Naim FROM NAIM"),
            (std::vector<std::vector<std::string>>{{"Утюг"}}));
  EXPECT_EQ(SqliteFile(firma() / "NALICH.DB").scalar("SELECT count(*) FROM NALICH WHERE Kolvo <> 999"), "0");
}

TEST_F(PrepareDatabase, KeepsAnAliasDefinedElsewhere) {
  TempDir elsewhere;
  ASSERT_EQ(runDbengine({"alias", "FIRMA", elsewhere.path().string()}, {{"DBENGINE_CONFIG", config.string()}}).status,
            0);
  auto result = prepare();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "NAIM.db"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "NALICH.DB"));
  EXPECT_FALSE(std::filesystem::exists(firma()));
}

} // namespace
