#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/OtherProgram.h"
#include "tests/support/SqliteFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <memory>
#include <sstream>

class Locks : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    db.createStock();
    db.addStock({"('А', 'a', 1, 1)", "('Б', 'b', 2, 2)", "('В', 'v', 3, 3)"});
    stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
    record = newRecord(stock);
    int found = 0;
    // Number 2 in Naim order is Б, the record the tests compete for.
    ASSERT_EQ(api.cursor_goto_number(stock, 2, &found), DBE_OK);
    ASSERT_TRUE(found);
  }
  dbe_cursor *stock = nullptr;
  dbe_record *record = nullptr;
};

TEST_F(Locks, AnotherProgramsLockRefusesLockModifyAndDeleteUntilItDies) {
  OtherProgram holder("lock_holder", {db.target(), "NALICH.DB", "Naim", "2"});
  // Waiting for this line makes sure the other process has its lock before the first attempt here.
  ASSERT_EQ(holder.readLine(), "locked");

  EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_RECORD_LOCKED);
  EXPECT_EQ(api.error_code(engine), DBE_ERR_RECORD_LOCKED);
  EXPECT_STREQ(api.code_text(DBE_ERR_RECORD_LOCKED), "Record locked by another program");
  // A plain read still works on a record that another program has locked.
  ASSERT_EQ(api.cursor_read(stock, record), DBE_OK);
  EXPECT_EQ(api.cursor_modify(stock, record), DBE_ERR_RECORD_LOCKED);
  EXPECT_EQ(api.cursor_delete(stock), DBE_ERR_RECORD_LOCKED);
  EXPECT_EQ(count(stock), 3);
  // Other records stay free.
  int64_t moved = 0;
  ASSERT_EQ(api.cursor_move(stock, 1, &moved), DBE_OK);
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_OK);
  ASSERT_EQ(api.cursor_unlock(stock), DBE_OK);
  // Back to record 2, so that the lock after the kill is tried on the very record that was
  // refused.
  ASSERT_EQ(api.cursor_move(stock, -1, &moved), DBE_OK);

  holder.kill();
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_OK) << "the lock ends with the process";
}

TEST_F(Locks, TwoCursorsOfOneProgramConflictAndTheLockEndsWithModifyUnlockAndClose) {
  dbe_cursor *other = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *otherRecord = newRecord(other);
  int found = 0;
  ASSERT_EQ(api.cursor_goto_number(other, 2, &found), DBE_OK);

  // The lock changes hands in turn: stock takes it and loses it by modify, other takes it and
  // gives it up by unlock, and stock takes it again. Each refusal in between shows who holds it at
  // that point.
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  EXPECT_EQ(api.cursor_lock(other, otherRecord), DBE_ERR_RECORD_LOCKED);
  ASSERT_EQ(api.cursor_modify(stock, record), DBE_OK);
  EXPECT_EQ(api.cursor_lock(other, otherRecord), DBE_OK) << "modify releases the lock";
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_RECORD_LOCKED);
  ASSERT_EQ(api.cursor_unlock(other), DBE_OK);
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_OK) << "unlock releases the lock";

  dbe_cursor *third = nullptr;
  ASSERT_EQ(api.cursor_open(database, "NALICH.DB", DBE_OPEN_READ_WRITE, &third), DBE_OK);
  api.cursor_set_index(third, "Naim");
  ASSERT_EQ(api.cursor_goto_number(third, 2, &found), DBE_OK);
  dbe_record *thirdRecord = nullptr;
  ASSERT_EQ(api.record_new(third, &thirdRecord), DBE_OK);
  EXPECT_EQ(api.cursor_lock(third, thirdRecord), DBE_ERR_RECORD_LOCKED);
  api.record_free(thirdRecord);
  api.cursor_close(third);
  // Stock has held the lock since its last successful call, so closing it is what lets the other
  // cursor in.
  close(stock);
  EXPECT_EQ(api.cursor_lock(other, otherRecord), DBE_OK) << "closing the cursor releases the lock";
}

// A write without an edit refuses a record another cursor of the same
// program edits, as another program's edit refuses it.
TEST_F(Locks, TwoCursorsOfOneProgramRefuseEachOthersWriteOfARecordUnderEdit) {
  dbe_cursor *other = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *otherRecord = newRecord(other);
  int found = 0;
  ASSERT_EQ(api.cursor_goto_number(other, 2, &found), DBE_OK);
  ASSERT_EQ(api.cursor_read(other, otherRecord), DBE_OK);

  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  EXPECT_EQ(api.cursor_modify(other, otherRecord), DBE_ERR_RECORD_LOCKED);
  EXPECT_EQ(api.cursor_delete(other), DBE_ERR_RECORD_LOCKED);
  EXPECT_EQ(count(other), 3);
  ASSERT_EQ(api.cursor_unlock(stock), DBE_OK);
  EXPECT_EQ(api.cursor_delete(other), DBE_OK) << "free once the edit ends";
  EXPECT_EQ(count(stock), 2);
}

// A cursor's count, known already, follows the writes of another cursor of
// the same program as it follows another program's: at once, every time.
TEST_F(Locks, TwoCursorsOfOneProgramCountEachOthersInsertsAndDeletes) {
  dbe_cursor *other = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *otherRecord = newRecord(other);
  EXPECT_EQ(count(stock), 3);
  ASSERT_EQ(api.cursor_delete(other), DBE_OK);
  EXPECT_EQ(count(stock), 2) << "after a delete";
  fill(other, otherRecord, {"Г", "g", "4", "4"});
  ASSERT_EQ(api.cursor_insert(other, otherRecord), DBE_OK);
  EXPECT_EQ(count(stock), 3) << "after an insert";
  ASSERT_EQ(api.cursor_lock(other, otherRecord), DBE_OK);
  ASSERT_EQ(api.cursor_delete(other), DBE_OK);
  EXPECT_EQ(count(stock), 2) << "after a delete under an edit's lock";
  EXPECT_EQ(count(other), 2);
}

TEST_F(Locks, LockReReadsTheRecordAndFailsWhenItIsGone) {
  // The record buffer has not been read yet in this test, so the values checked below can only
  // come from the lock call.
  ASSERT_EQ(
      OtherProgram::run("sql_writer", {db.file("NALICH.DB").string(),
                                       "UPDATE NALICH SET Model = 'changed', Kolvo = 9 WHERE Naim = 'Б'"}),
      0);
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  EXPECT_EQ(text(stock, record), "Б|changed|9|2");
  ASSERT_EQ(api.cursor_unlock(stock), DBE_OK);

  ASSERT_EQ(
      OtherProgram::run("sql_writer", {db.file("NALICH.DB").string(), "DELETE FROM NALICH WHERE Naim = 'Б'"}),
      0);
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_RECORD_NOT_FOUND);
  EXPECT_STREQ(api.code_text(DBE_ERR_RECORD_NOT_FOUND), "Record not found");
  EXPECT_EQ(api.cursor_delete(stock), DBE_ERR_RECORD_NOT_FOUND);
  EXPECT_EQ(current(stock), "В|v|3|3") << "the record in its place";
}

// The wait for another program's write, short here so that outlasting it is quick.
class LocksWithAShortWait : public Locks {
protected:
  void SetUp() override {
    // Set before the base class opens the table, so the short wait is already in place by then.
    setenv("DBENGINE_BUSY_TIMEOUT_MS", "200", 1);
    Locks::SetUp();
  }
  void TearDown() override {
    // The environment belongs to the whole process, so the setting must not stay behind for later
    // tests.
    unsetenv("DBENGINE_BUSY_TIMEOUT_MS");
    Locks::TearDown();
  }
};

TEST_F(LocksWithAShortWait, AWriteOfAnotherProgramThatOutlastsTheWaitIsATableLock) {
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  SqliteFile other(db.file("NALICH.DB"));
  // BEGIN IMMEDIATE takes SQLite's write lock at once and keeps it until the ROLLBACK, longer than
  // the 200 ms wait.
  other.exec("BEGIN IMMEDIATE; UPDATE NALICH SET Kolvo = Kolvo");
  EXPECT_EQ(api.cursor_modify(stock, record), DBE_ERR_TABLE_LOCKED);
  EXPECT_STREQ(api.code_text(DBE_ERR_TABLE_LOCKED), "Table locked by another program");
  other.exec("ROLLBACK");
  // No new cursor_lock comes before this second try.
  EXPECT_EQ(api.cursor_modify(stock, record), DBE_OK) << "the record lock was kept for another try";
}

// A second user of the firm who may write the table (its group) must be able
// to lock records too, whatever umask the program that made the lock file had.
TEST_F(Locks, TheLockFileTakesTheTablesGroupAndWriteBits) {
  close(stock);
  // The next lock has to create the file anew, with the permissions the table has by then.
  std::filesystem::remove(db.file("NALICH.DB.lck"));
  struct stat table {};
  ASSERT_EQ(::stat(db.file("NALICH.DB").c_str(), &table), 0);
  gid_t group = table.st_gid;
  if (getuid() == 0 && ::chown(db.file("NALICH.DB").c_str(), static_cast<uid_t>(-1), 100) == 0)
    group = 100; // root can give the table another group
  std::filesystem::permissions(db.file("NALICH.DB"), std::filesystem::perms(0664));
  // A umask of 022 takes the group's write bit from a newly made file: 0664 would become 0644
  // unless the engine sets the mode itself.
  mode_t previous = ::umask(022);
  dbe_cursor *cursor = open("NALICH.DB");
  ASSERT_EQ(api.cursor_lock(cursor, newRecord(cursor)), DBE_OK);
  ::umask(previous);
  struct stat lock {};
  ASSERT_EQ(::stat(db.file("NALICH.DB.lck").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_mode & 0777, 0664u);
  EXPECT_EQ(lock.st_gid, group);
}

// Six programs each insert a record and delete it again. A deleted record's
// row id is given to the next insert, while the program that deleted it may
// still hold its lock for a moment: that must not refuse the delete.
TEST_F(Locks, DeletingARecordJustInsertedIsNotRefusedUnderContention) {
  ASSERT_EQ(api.database_create_table(database, "W.DB", "Name VARCHAR(30), Kolvo INTEGER"), DBE_OK);
  std::vector<std::unique_ptr<OtherProgram>> writers;
  // All six are started before any output is read, so their 400 rounds overlap.
  for (int i = 0; i < 6; ++i)
    writers.push_back(std::make_unique<OtherProgram>(
        "table_writer",
        std::vector<std::string>{db.directory().string(), "W.DB", "churn", "p" + std::to_string(i), "400"}));
  // A writer prints its line after its last round and adds the refused codes to it, so this exact
  // text means that none of its inserts or deletes was refused.
  for (auto &writer : writers)
    EXPECT_EQ(writer->readLine(), "rounds 400");
  // Every inserted record was deleted again by its own writer.
  EXPECT_EQ(SqliteFile(db.file("W.DB")).scalar("SELECT count(*) FROM W"), "0");
}

// Whether some open file description holds the lock of a row id in a lock file
// (the byte at offset = row id, the protocol every program shares).
static bool rowLocked(const std::filesystem::path &lockFile, int64_t rowid) {
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = rowid;
  lock.l_len = 1;
  bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// Another program's write that waits, however long, for the file (here for a
// third program's transaction) holds the record for that while: a lock asked
// for meanwhile waits for the write to end rather than being refused.
TEST_F(Locks, ALockWaitsForAnotherProgramsSlowWriteOfTheRecord) {
  ASSERT_EQ(api.database_create_table(database, "W.DB", "Name VARCHAR(30), Kolvo INTEGER"), DBE_OK);
  SqliteFile blocker(db.file("W.DB"));
  blocker.exec("INSERT INTO W VALUES ('first', 1)");
  blocker.exec("BEGIN IMMEDIATE; UPDATE W SET Name = Name");
  setenv("DBENGINE_BUSY_TIMEOUT_MS", "1000", 1); // the writer's wait for the file, then it gives up
  OtherProgram writer("table_writer", {db.directory().string(), "W.DB", "modify", "7"});
  unsetenv("DBENGINE_BUSY_TIMEOUT_MS");
  ASSERT_EQ(writer.readLine(), "writing");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!rowLocked(db.file("W.DB.lck"), 1) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(rowLocked(db.file("W.DB.lck"), 1)) << "the writer holds the record during its write";

  dbe_cursor *table = open("W.DB");
  dbe_record *first = newRecord(table);
  EXPECT_EQ(api.cursor_lock(table, first), DBE_OK) << "the lock waited out the other program's write";
  std::ostringstream refused;
  refused << "refused " << std::hex << DBE_ERR_TABLE_LOCKED;
  EXPECT_EQ(writer.readLine(), refused.str());
  blocker.exec("ROLLBACK");
}
