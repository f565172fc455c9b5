// Table files another program made: tables without row ids, known by their
// primary key, and files whose table is not named as the file.
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/OtherProgram.h"
#include "tests/support/SqliteFile.h"

#include <cstring>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Adds to the fixture a way to read the file past the engine, and two cursor steps that report
// plainly whether they arrived. A failed engine call is recorded as a test failure inside the
// step, so the returned bool speaks only of the position.
class ForeignTables : public EngineFixture {
protected:
  // Each call opens the file through its own SQLite connection and so sees committed data only,
  // not what the engine merely holds in memory.
  Rows stored(const std::string &file, const std::string &sql) { return SqliteFile(db.file(file)).rows(sql); }
  // True only when the cursor went the full n records. A move can succeed and still cover fewer,
  // which the engine reports through the moved count.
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
  // The rows go in out of key order, so the first listing below shows the order of the key and not
  // that of insertion.
  db.exec("W.DB",
          "CREATE TABLE W (Shop INTEGER, Code TEXT, Qty BIGINT, PRIMARY KEY (Shop, Code)) WITHOUT ROWID;"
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
  // By Qty the order is 10, 15, 20, which puts the record of shop 2 between the two of shop 1.
  EXPECT_EQ(all(w), (std::vector<std::string>{"1|a|10", "2|a|15", "1|b|20"}));
  EXPECT_EQ(count(w), 3);
  // A null index name returns the cursor to key order, on which the record numbers below rely.
  ASSERT_EQ(api.cursor_set_index(w, nullptr), DBE_OK);

  // Edit the second record: lock, change a value and the key itself.
  ASSERT_TRUE(gotoNumber(w, 2));
  dbe_record *record = newRecord(w);
  ASSERT_EQ(api.cursor_lock(w, record), DBE_OK) << contexts()[0];
  // The key changes from (1, b) to (1, c), so the write has to find the row by the key it had when
  // locked, while the cursor must follow the new one.
  fill(w, record, {"1", "c", "21"});
  ASSERT_EQ(api.cursor_modify(w, record), DBE_OK) << contexts()[0];
  EXPECT_EQ(current(w), "1|c|21") << "the cursor stays on the changed record";
  // (1, c) still sorts between (1, a) and (2, a), so the number stays 2.
  EXPECT_EQ(number(w), 2);
  EXPECT_EQ(stored("W.DB", "SELECT * FROM W ORDER BY Shop, Code"),
            (Rows{{"1", "a", "10"}, {"1", "c", "21"}, {"2", "a", "15"}}));

  // Another process locks the record it finds second; this one is refused.
  OtherProgram holder("lock_holder", {db.directory().string(), "W.DB", "-", "2"});
  // Waiting for this line makes sure the other process holds its lock before the engine tries for
  // the same record.
  ASSERT_EQ(holder.readLine(), "locked");
  EXPECT_EQ(api.cursor_lock(w, record), DBE_ERR_RECORD_LOCKED);
  // Deleting needs no lock of the caller's own, but it respects the lock of another process.
  EXPECT_EQ(api.cursor_delete(w), DBE_ERR_RECORD_LOCKED);
  // On to (2, a), which is also the record deleted further down.
  ASSERT_TRUE(move(w, 1));
  EXPECT_EQ(api.cursor_lock(w, record), DBE_OK) << "another key is another lock";
  ASSERT_EQ(api.cursor_unlock(w), DBE_OK);
  holder.kill();

  // Delete the last record, add one, and nothing else moves.
  ASSERT_EQ(api.cursor_delete(w), DBE_OK) << contexts()[0];
  EXPECT_EQ(current(w), "1|c|21") << "the one before takes its place";
  dbe_record *added = newRecord(w);
  // The key (0, z) sorts before all others, so the new record becomes number 1. Qty is the largest
  // signed 64-bit value, which would not survive a detour through a double.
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
  // This read fixes the values that the delete below is measured against.
  ASSERT_EQ(api.cursor_read(w, record), DBE_OK);
  SqliteFile(db.file("W.DB")).exec("UPDATE W SET Qty = 5 WHERE Code = 'a'");
  // The key 'a' still exists, but Qty went from 1 to 5. Matching by key alone would delete a
  // record the caller has never seen in this state.
  EXPECT_EQ(api.cursor_delete(w), DBE_ERR_RECORD_NOT_FOUND) << "changed since it was read";
  // Going to the record again takes up its present values, so the lock that follows succeeds.
  ASSERT_TRUE(gotoNumber(w, 1));
  ASSERT_EQ(api.cursor_lock(w, record), DBE_OK);
  // The engine's lock does not hold back a program that uses SQLite directly, so modify has to
  // notice for itself that the row is gone.
  SqliteFile(db.file("W.DB")).exec("DELETE FROM W WHERE Code = 'a'");
  fill(w, record, {"a", "7"});
  EXPECT_EQ(api.cursor_modify(w, record), DBE_ERR_RECORD_NOT_FOUND);
  // The failed modify must not bring the deleted record back as a new row.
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
  // Two entries: the file, then the reason. The tables are listed by name, although beta was
  // created first.
  EXPECT_EQ(contexts(), (std::vector<std::string>{"File: " + db.file("P.DB").string(),
                                                  "The file holds no table P but the tables alpha, beta"}));
}

// What the engine takes for each kind it carries as text or as a number of
// its own, whatever the caller: the stored forms of dbengine.h, nothing else.
TEST_F(ForeignTables, ValuesOfTheNewKindsAreCheckedAgainstTheirColumns) {
  db.exec("K.DB",
          "CREATE TABLE K (P DECIMAL(5,2), N NUMERIC, D DATE, T TIME, S TIMESTAMP, B BOOLEAN, X BLOB, "
          "L BIGINT, U)");
  dbe_cursor *k = open("K.DB");
  // A scale of -1 says that none was declared, which keeps it apart from a declared scale of 0. A
  // column without a type, such as U, has an empty declared type and the unknown kind.
  struct Expected {
    dbe_kind kind;
    const char *declared;
    int precision, scale;
  } columns[] = {{DBE_KIND_DECIMAL, "DECIMAL(5,2)", 5, 2},
                 {DBE_KIND_DECIMAL, "NUMERIC", 0, -1},
                 {DBE_KIND_DATE, "DATE", 0, -1},
                 {DBE_KIND_TIME, "TIME", 0, -1},
                 {DBE_KIND_DATETIME, "TIMESTAMP", 0, -1},
                 {DBE_KIND_BOOLEAN, "BOOLEAN", 0, -1},
                 {DBE_KIND_BLOB, "BLOB", 0, -1},
                 {DBE_KIND_LARGEINT, "BIGINT", 0, -1},
                 {DBE_KIND_UNKNOWN, "", 0, -1}};
  for (int i = 0; i < 9; ++i) {
    dbe_column_info info{};
    ASSERT_EQ(api.cursor_column(k, i, &info), DBE_OK);
    EXPECT_EQ(info.kind, columns[i].kind) << i;
    EXPECT_STREQ(info.declared_type, columns[i].declared) << i;
    EXPECT_EQ(info.precision, columns[i].precision) << i;
    EXPECT_EQ(info.scale, columns[i].scale) << i;
  }
  // DECIMAL(5,2) leaves three digits before the point: 999.99 fits, 1000 has one digit too many in
  // front and 1.234 one too many behind. 1e2 is refused for its form, although 100 would fit. A
  // bare NUMERIC has no digit limit. 2024 is a leap year and 2023 is not, so 29 February is
  // checked against the calendar.
  struct Case {
    int column;
    const char *text; // for the text kinds
    int64_t integer;  // for the others
    int result;
  } cases[] = {
      {0, "999.99", 0, DBE_OK},
      {0, "-0.5", 0, DBE_OK},
      {0, "1.50", 0, DBE_OK},
      {0, "1000", 0, DBE_ERR_VALUE},
      {0, "1.234", 0, DBE_ERR_VALUE},
      {0, "1e2", 0, DBE_ERR_VALUE},
      {1, "123456789012345678901234.5", 0, DBE_OK},
      {1, "1,5", 0, DBE_ERR_VALUE},
      {2, "2024-02-29", 0, DBE_OK},
      {2, "2023-02-29", 0, DBE_ERR_VALUE},
      {2, "05.03.2024", 0, DBE_ERR_VALUE},
      {3, "23:59:59", 0, DBE_OK},
      {3, "24:00:00", 0, DBE_ERR_VALUE},
      {4, "2024-03-05 13:45:00", 0, DBE_OK},
      {4, "2024-03-05T13:45:00", 0, DBE_ERR_VALUE},
      {5, nullptr, 1, DBE_OK},
      {5, nullptr, 2, DBE_ERR_VALUE},
  };
  dbe_record *record = newRecord(k);
  for (const Case &c : cases) {
    // Zeroed first, so a number goes in with a null text and length 0.
    dbe_value value{};
    value.text = c.text;
    value.length = c.text ? std::strlen(c.text) : 0;
    value.integer = c.integer;
    EXPECT_EQ(api.record_set(record, c.column, &value), c.result)
        << c.column << " " << (c.text ? c.text : "");
  }
  // Bytes keep every byte, a NUL too.
  const char bytes[] = {'\0', '\xff', '\n', 'a'};
  dbe_value blob{};
  blob.text = bytes;
  // The array has no closing NUL, so sizeof gives exactly 4. strlen would stop at the first byte
  // and give 0.
  blob.length = sizeof bytes;
  ASSERT_EQ(api.record_set(record, 6, &blob), DBE_OK);
  ASSERT_EQ(api.cursor_insert(k, record), DBE_OK) << contexts()[0];
  // The type name and the hex digits are joined, so one comparison shows that the value was stored
  // as a blob and that its bytes 00 FF 0A 61 are intact.
  EXPECT_EQ(SqliteFile(db.file("K.DB")).scalar("SELECT typeof(X) || hex(X) FROM K"), "blob00FF0A61");
  dbe_value read{};
  ASSERT_EQ(api.cursor_read(k, record), DBE_OK);
  ASSERT_EQ(api.record_get(record, 6, &read), DBE_OK);
  // Built with an explicit length on both sides, since a comparison of C strings would end at the
  // leading NUL.
  EXPECT_EQ(std::string(read.text, read.length), std::string(bytes, sizeof bytes));
}

} // namespace
