// The admin command's commands over a whole database: tables, backup,
// restore and check, run as the program they are, on real table files.
#include "tests/support/SqliteFile.h"
#include "tests/support/TestDatabase.h"
#include "tests/tools/support/DbengineRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every file of a folder: its name, a digest of its bytes, its time of change.
std::map<std::string, std::string> folderState(const std::filesystem::path &folder) {
  std::map<std::string, std::string> state;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    std::ostringstream bytes;
    bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
    state[entry.path().filename().string()] =
        std::to_string(std::hash<std::string>{}(bytes.str())) + " changed " +
        std::to_string(entry.last_write_time().time_since_epoch().count());
  }
  return state;
}

class DatabaseCommands : public testing::Test {
protected:
  DatabaseCommands() {
    db.createProducts();
    db.createStock();
    db.addProducts({"('Утюг', 1)", "('Чайник', 2)"});
    db.addStock({"('Утюг', 'A', 3, 2990.5)"});
    std::ofstream(db.directory() / "notes.csv") << "not a table\n";
  }
  Rows products(const std::filesystem::path &folder) {
    return SqliteFile(folder / "NAIM.db").rows("SELECT * FROM NAIM ORDER BY Naim");
  }

  TestDatabase db;
  TempDir elsewhere;
};

TEST_F(DatabaseCommands, TablesListsTheTableFilesOnly) {
  SqliteFile(db.file("NALICH.DB")).exec("SELECT 1"); // leaves its log files beside it
  auto listed = runDbengine({"tables", "FIRMA"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "NAIM.db\nNALICH.DB\n");
}

// The copy holds what was committed when it was taken, while another
// program is in the middle of a write.
TEST_F(DatabaseCommands, BackupIsConsistentWhileAnotherProgramWritesAndRestoreBringsItBack) {
  SqliteFile writer(db.file("NAIM.db"));
  writer.exec("BEGIN IMMEDIATE; INSERT INTO NAIM VALUES ('Половина записи', 9)");
  const auto backup = elsewhere / "copy";
  auto copied = runDbengine({"backup", "FIRMA", backup.string()});
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out.substr(copied.out.rfind('\n', copied.out.size() - 2) + 1),
            "2 tables copied from FIRMA to " + backup.string() + "\n");
  writer.exec("COMMIT");
  EXPECT_EQ(products(backup), (Rows{{"Утюг", "1"}, {"Чайник", "2"}}));
  EXPECT_EQ(SqliteFile(backup / "NALICH.DB").scalar("SELECT count(*) FROM NALICH"), "1");
  EXPECT_FALSE(std::filesystem::exists(backup / "notes.csv"));

  SqliteFile(db.file("NAIM.db")).exec("DELETE FROM NAIM WHERE Naim = 'Утюг'");
  auto restored = runDbengine({"restore", backup.string(), "FIRMA"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(products(db.directory()), (Rows{{"Утюг", "1"}, {"Чайник", "2"}}));
  EXPECT_EQ(runDbengine({"check", "FIRMA"}).status, 0);
}

// Table files in WAL mode as another program leaves them, without side
// files: what only reads them makes none and changes no byte.
TEST_F(DatabaseCommands, ReadingCommandsLeaveAFolderInWalModeAsItWas) {
  for (const char *table : {"NAIM.db", "NALICH.DB"})
    SqliteFile(db.file(table)).exec("PRAGMA journal_mode=WAL");
  const auto before = folderState(db.directory());
  ASSERT_EQ(before.size(), 3u);
  const std::vector<std::vector<std::string>> commands{{"describe", "FIRMA", "NALICH.DB"},
                                                       {"export", "FIRMA", "NAIM.db"},
                                                       {"tables", "FIRMA"},
                                                       {"check", "FIRMA"},
                                                       {"backup", "FIRMA", (elsewhere / "copy").string()}};
  for (const auto &command : commands) {
    SCOPED_TRACE(command[0]);
    auto result = runDbengine(command);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folderState(db.directory()), before);
  }
}

TEST_F(DatabaseCommands, NoTableIsCopiedOverItself) {
  auto result = runDbengine({"backup", "FIRMA", db.directory().string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("over itself"), std::string::npos) << result.err;
  EXPECT_EQ(products(db.directory()), (Rows{{"Утюг", "1"}, {"Чайник", "2"}}));
}

TEST_F(DatabaseCommands, CheckNamesADamagedTableAndFails) {
  auto sound = runDbengine({"check", "FIRMA"});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.out, "NAIM.db: ok\nNALICH.DB: ok\n");

  // Many records, so that the table has pages past its first, and one of them overwritten.
  {
    SqliteFile stock(db.file("NALICH.DB"));
    stock.exec("PRAGMA journal_mode=DELETE");
    stock.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
               "INSERT INTO NALICH SELECT 'Товар ' || i, 'Модель', i % 100, i FROM n");
  }
  {
    std::fstream file(db.file("NALICH.DB"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(3 * 4096 + 100);
    file << std::string(2000, '\x5A');
  }
  auto damaged = runDbengine({"check", "FIRMA"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out.rfind("NAIM.db: ok\nNALICH.DB: damaged: ", 0), 0u) << damaged.out << damaged.err;
}

} // namespace
