// Table files another program made: tables without row ids, known by their
// primary key, and files whose table is not named as the file.
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/OtherProgram.h"
#include "tests/support/SqliteFile.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class ForeignTables : public EngineFixture {
protected:
  Rows stored(const std::string &file, const std::string &sql) { return SqliteFile(db.file(file)).rows(sql); }
  bool move(dbe_cursor *cursor, int64_t n) {
    int64_t moved = 0;
    EXPECT_EQ(api.cursor_move(cursor, n, &moved), DBE_OK);
    return moved == n;
  }
  bool gotoNumber(dbe_cursor *cursor, int64_t n) {
    int found = 0;
    EXPECT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
    return found != 0;
  }
};

// A key of two columns, one of them declared INTEGER: without row ids that is
// an ordinary column, not the row id.
TEST_F(ForeignTables, ATableWithoutRowIdsIsReadChangedLockedAndDeletedByItsKey) {
  db.exec("W.DB", "CREATE TABLE W (Shop INTEGER, Code TEXT, Qty BIGINT, PRIMARY KEY (Shop, Code)) WITHOUT ROWID;"
                  "CREATE INDEX ByQty ON W (Qty);"
                  "INSERT INTO W VALUES (1, 'b', 20), (1, 'a', 10), (2, 'a', 15);");
  dbe_cursor *w = open("W.DB");
  ASSERT_TRUE(w);
  dbe_column_info shop{};
  ASSERT_EQ(api.cursor_column(w, 0, &shop), DBE_OK);
  EXPECT_EQ(shop.kind, DBE_KIND_INTEGER);
  EXPECT_EQ(shop.read_only, 0);
  EXPECT_EQ(all(w), (std::vector<std::string>{"1|a|10", "1|b|20", "2|a|15"})) << "in key order";
  ASSERT_EQ(api.cursor_set_index(w, "ByQty"), DBE_OK);
  EXPECT_EQ(all(w), (std::vector<std::string>{"1|a|10", "2|a|15", "1|b|20"}));
  EXPECT_EQ(count(w), 3);
  ASSERT_EQ(api.cursor_set_index(w, nullptr), DBE_OK);

  // Edit the second record: lock, change a value and the key itself.
  ASSERT_TRUE(gotoNumber(w, 2));
  dbe_record *record = newRecord(w);
  ASSERT_EQ(api.cursor_lock(w, record), DBE_OK) << contexts()[0];
  fill(w, record, {"1", "c", "21"});
  ASSERT_EQ(api.cursor_modify(w, record), DBE_OK) << contexts()[0];
  EXPECT_EQ(current(w), "1|c|21") << "the cursor stays on the changed record";
  EXPECT_EQ(number(w), 2);
  EXPECT_EQ(stored("W.DB", "SELECT * FROM W ORDER BY Shop, Code"),
            (Rows{{"1", "a", "10"}, {"1", "c", "21"}, {"2", "a", "15"}}));

  // Another process locks the record it finds second; this one is refused.
  OtherProgram holder("lock_holder", {db.directory().string(), "W.DB", "-", "2"});
  ASSERT_EQ(holder.readLine(), "locked");
  EXPECT_EQ(api.cursor_lock(w, record), DBE_ERR_RECORD_LOCKED);
  EXPECT_EQ(api.cursor_delete(w), DBE_ERR_RECORD_LOCKED);
  ASSERT_TRUE(move(w, 1));
  EXPECT_EQ(api.cursor_lock(w, record), DBE_OK) << "another key is another lock";
  ASSERT_EQ(api.cursor_unlock(w), DBE_OK);
  holder.kill();

  // Delete the last record, add one, and nothing else moves.
  ASSERT_EQ(api.cursor_delete(w), DBE_OK) << contexts()[0];
  EXPECT_EQ(current(w), "1|c|21") << "the one before takes its place";
  dbe_record *added = newRecord(w);
  fill(w, added, {"0", "z", "9223372036854775807"});
  ASSERT_EQ(api.cursor_insert(w, added), DBE_OK) << contexts()[0];
  EXPECT_EQ(current(w), "0|z|9223372036854775807");
  EXPECT_EQ(number(w), 1);
  EXPECT_EQ(stored("W.DB", "SELECT * FROM W ORDER BY Shop, Code"),
            (Rows{{"0", "z", "9223372036854775807"}, {"1", "a", "10"}, {"1", "c", "21"}}));
  // A key that is there already is a key violation, as in any table.
  fill(w, added, {"1", "a", "5"});
  EXPECT_EQ(api.cursor_insert(w, added), DBE_ERR_KEY_VIOLATION);
}

TEST_F(ForeignTables, ARecordAnotherProgramChangedOrDeletedIsNotWrittenOver) {
  db.exec("W.DB", "CREATE TABLE W (Code TEXT PRIMARY KEY, Qty INTEGER) WITHOUT ROWID;"
                  "INSERT INTO W VALUES ('a', 1), ('b', 2);");
  dbe_cursor *w = open("W.DB");
  dbe_record *record = newRecord(w);
  ASSERT_EQ(api.cursor_read(w, record), DBE_OK);
  SqliteFile(db.file("W.DB")).exec("UPDATE W SET Qty = 5 WHERE Code = 'a'");
  EXPECT_EQ(api.cursor_delete(w), DBE_ERR_RECORD_NOT_FOUND) << "changed since it was read";
  ASSERT_TRUE(gotoNumber(w, 1));
  ASSERT_EQ(api.cursor_lock(w, record), DBE_OK);
  SqliteFile(db.file("W.DB")).exec("DELETE FROM W WHERE Code = 'a'");
  fill(w, record, {"a", "7"});
  EXPECT_EQ(api.cursor_modify(w, record), DBE_ERR_RECORD_NOT_FOUND);
  EXPECT_EQ(stored("W.DB", "SELECT * FROM W"), (Rows{{"b", "2"}}));
}

TEST_F(ForeignTables, AFileOfOneTableOpensItWhateverItsNameAndOfSeveralSaysWhichItHolds) {
  db.exec("N.DB", "CREATE TABLE other (A TEXT); INSERT INTO other VALUES ('x');");
  dbe_cursor *single = open("N.DB");
  ASSERT_TRUE(single);
  EXPECT_EQ(current(single), "x");

  // AUTOINCREMENT keeps a table of SQLite's own beside it, which counts for nothing.
  db.exec("S.DB", "CREATE TABLE counted (Id INTEGER PRIMARY KEY AUTOINCREMENT, A TEXT);"
                  "INSERT INTO counted (A) VALUES ('y');");
  dbe_cursor *counted = open("S.DB");
  ASSERT_TRUE(counted);
  EXPECT_EQ(current(counted), "1|y");

  db.exec("M.DB", "CREATE TABLE beta (A TEXT); CREATE TABLE alpha (A TEXT); CREATE TABLE m (B TEXT);"
                  "INSERT INTO m VALUES ('mine');");
  dbe_cursor *stem = open("m.db");
  ASSERT_TRUE(stem);
  EXPECT_EQ(current(stem), "mine") << "the table named as the file, letter case aside";

  db.exec("P.DB", "CREATE TABLE beta (A TEXT); CREATE TABLE alpha (A TEXT);");
  dbe_cursor *none = nullptr;
  EXPECT_EQ(api.cursor_open(database, "P.DB", DBE_OPEN_READ_WRITE, &none), DBE_ERR_NOT_A_TABLE);
  EXPECT_EQ(contexts(), (std::vector<std::string>{"File: " + db.file("P.DB").string(),
                                                  "The file holds no table P but the tables alpha, beta"}));
}

} // namespace
