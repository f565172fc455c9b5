// The admin command's commands over a whole database: tables, backup,
// restore and check, run as the program they are, on real table files.
#include "tests/support/SqliteFile.h"
#include "tests/support/TestDatabase.h"
#include "tests/tools/support/DbengineRun.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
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
  std::vector<std::string> fileNames() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(db.directory()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The admin command, killed when it is about to make its nth rename.
  ProgramResult runKilledAtRename(const std::vector<std::string> &args, int nth) {
    const char *asan = std::getenv("ASAN_OPTIONS");
    return runDbengine(args, {{"LD_PRELOAD", builtProgram("libkill_at_rename.so").string()},
                              {"SKLAD_KILL_AT_RENAME", std::to_string(nth)},
                              // The sanitizers' runtime would refuse to come after the preloaded library.
                              {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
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
  EXPECT_EQ(copied.out, "copied NAIM.db\ncopied NALICH.DB\n");
  EXPECT_EQ(withoutDurations(copied.err), "2 tables copied from FIRMA to " + backup.string() + "\n");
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

// A backup whose stock table is damaged: the restore names it and changes no
// table, whether the backup lists its tables or (made by an earlier version) not.
TEST_F(DatabaseCommands, ARestoreFromADamagedBackupChangesNothingAndNamesTheTable) {
  struct Case {
    const char *name;
    bool listed;
    std::streamoff at; // where the stock table file is overwritten
  };
  SqliteFile(db.file("NALICH.DB"))
      .exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO NALICH SELECT 'Товар ' || i, 'Модель', i % 100, i FROM n");
  for (const Case &damage : {Case{"its header", true, 0}, Case{"its header, no list", false, 0},
                             Case{"a page of records", true, 3 * 4096 + 100}}) {
    SCOPED_TRACE(damage.name);
    const auto backup = elsewhere / damage.name;
    ASSERT_EQ(runDbengine({"backup", "FIRMA", backup.string()}).status, 0);
    if (!damage.listed)
      std::filesystem::remove(backup / "backup.tables");
    {
      std::fstream file(backup / "NALICH.DB", std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(damage.at);
      file << std::string(2000, '\x5A');
    }
    SqliteFile(db.file("NAIM.db")).exec("DELETE FROM NAIM WHERE Naim = 'Утюг'");
    const auto before = folderState(db.directory());

    auto restored = runDbengine({"restore", backup.string(), "FIRMA"});
    EXPECT_EQ(restored.status, 1);
    EXPECT_NE(restored.err.find("stopped at the table NALICH.DB; every table is as it was"),
              std::string::npos)
        << restored.err;
    EXPECT_EQ(folderState(db.directory()), before);
    SqliteFile(db.file("NAIM.db")).exec("INSERT INTO NAIM VALUES ('Утюг', 1)");
  }
}

// Killed between putting the first table in place and the second: check
// says so and how to finish it, and the same restore run again does.
TEST_F(DatabaseCommands, ARestoreKilledAmongItsRenamesIsFinishedByRunningItAgain) {
  const auto backup = elsewhere / "copy";
  ASSERT_EQ(runDbengine({"backup", "FIRMA", backup.string()}).status, 0);
  SqliteFile(db.file("NAIM.db")).exec("DELETE FROM NAIM");
  SqliteFile(db.file("NALICH.DB")).exec("DELETE FROM NALICH");

  auto killed = runKilledAtRename({"restore", backup.string(), "FIRMA"}, 2);
  ASSERT_EQ(killed.status, -1) << killed.err;
  EXPECT_EQ(products(db.directory()), (Rows{{"Утюг", "1"}, {"Чайник", "2"}}));
  EXPECT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("SELECT count(*) FROM NALICH"), "0");

  auto checked = runDbengine({"check", "FIRMA"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("Removed " + (db.directory() / ".NALICH.DB.restore-").string()),
            std::string::npos)
      << checked.out;
  EXPECT_NE(
      checked.out.find("The restore from " + backup.string() +
                       " did not finish: some tables are the backup's and others are not. Running the same "
                       "restore again finishes it"),
      std::string::npos)
      << checked.out;

  ASSERT_EQ(runDbengine({"restore", backup.string(), "FIRMA"}).status, 0);
  EXPECT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("SELECT count(*) FROM NALICH"), "1");
  EXPECT_EQ(runDbengine({"check", "FIRMA"}).out, "NAIM.db: ok\nNALICH.DB: ok\n");
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"NAIM.db", "NALICH.DB", "notes.csv"}));
}

// A table file in place is never replaced while another program has it open:
// it would go on with the old file and its log.
TEST_F(DatabaseCommands, ARestoreOverATableAnotherProgramHasOpenChangesNothing) {
  const auto backup = elsewhere / "copy";
  ASSERT_EQ(runDbengine({"backup", "FIRMA", backup.string()}).status, 0);
  SqliteFile(db.file("NAIM.db")).exec("DELETE FROM NAIM WHERE Naim = 'Утюг'");
  SqliteFile program(db.file("NALICH.DB"));
  program.exec("PRAGMA journal_mode=WAL; SELECT count(*) FROM NALICH");

  auto refused = runDbengine({"restore", backup.string(), "FIRMA"}, {{"DBENGINE_BUSY_TIMEOUT_MS", "100"}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Another program has it open"), std::string::npos) << refused.err;
  EXPECT_EQ(products(db.directory()), (Rows{{"Чайник", "2"}}));
  EXPECT_EQ(runDbengine({"check", "FIRMA"}).status, 0);
}

// What a create killed before it gave the table its name left: the next
// create of the table and check take it away, never a file a living create holds.
TEST_F(DatabaseCommands, WhatAKilledCreateLeftIsRemovedUnlessItsCreateLives) {
  const std::vector<std::string> create{"create", "FIRMA", "T.DB", "A VARCHAR(10)"};
  ASSERT_EQ(runKilledAtRename(create, 1).status, -1);
  const std::vector<std::string> first = fileNames();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].rfind(".T.DB.create-", 0), 0u) << first[0];
  ASSERT_EQ(runKilledAtRename(create, 1).status, -1);
  const std::vector<std::string> second = fileNames();
  ASSERT_EQ(second.size(), 4u);
  EXPECT_NE(second[0], first[0]);
  ASSERT_EQ(runDbengine(create).status, 0);
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"NAIM.db", "NALICH.DB", "T.DB", "notes.csv"}));

  ASSERT_EQ(runKilledAtRename({"create", "FIRMA", "U.DB", "A VARCHAR(10)"}, 1).status, -1);
  const std::string living = (db.directory() / ".V.DB.create-Ab12cd").string();
  const int held = ::open(living.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // What a create of an earlier version left, and another program's hidden file of that form.
  SqliteFile(db.directory() / ".W.DB.Ab12cd").exec("CREATE TABLE W (A)");
  std::ofstream(db.directory() / ".stock.csv.Ab12cd") << "Naim\n";
  auto checked = runDbengine({"check", "FIRMA"});
  ::close(held);
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out.rfind("Removed " + (db.directory() / ".U.DB.create-").string(), 0), 0u)
      << checked.out;
  EXPECT_NE(checked.out.find("Removed " + (db.directory() / ".W.DB.Ab12cd").string() +
                             ", left by a command that did not finish\nNAIM.db: ok\n"),
            std::string::npos)
      << checked.out;
  EXPECT_EQ(fileNames(), (std::vector<std::string>{".V.DB.create-Ab12cd", ".stock.csv.Ab12cd", "NAIM.db",
                                                   "NALICH.DB", "T.DB", "notes.csv"}));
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
