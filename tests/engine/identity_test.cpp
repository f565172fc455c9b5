/*
 * Writes, deletes and locks through the engine where a row or a file could be mistaken for
 * another, then checks with SQLite or a second process what was really reached. SQLite offers the
 * row id as rowid, _rowid_ and oid, in any letter case, and a declared column of such a name hides
 * it, so the engine has to address rows by a name that is still free. Where a second process takes
 * part, it must have finished its step before the engine acts, so the tests wait for its output
 * line or its exit code.
 */
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/OtherProgram.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TempDir.h"

#include <filesystem>

// Which row a write reaches, and which file a table is: a column that takes
// the name of the row id, a row id given again to another record, and a
// table file reached through a second name.
using Identity = EngineFixture;

namespace {
// The values of column B by the stored row id, read with SQLite itself.
std::vector<std::vector<std::string>> storedRows(const std::filesystem::path &file,
                                                 const std::string &rowid) {
  // The caller passes a name that still means the row id in this table. With a hidden name, this
  // would read and sort by an ordinary column.
  return SqliteFile(file).rows("SELECT " + rowid + ", B FROM R ORDER BY " + rowid);
}
} // namespace

TEST_F(Identity, AColumnNamedLikeTheRowIdDoesNotWidenAWriteToOtherRows) {
  // The second member is the name that still reaches the row id. In the last case all three names
  // are taken, so the table gets an INTEGER PRIMARY KEY called Id, which SQLite treats as the row
  // id itself.
  struct Case {
    const char *columns, *rowid;
  } cases[] = {{"rowid TEXT, B VARCHAR(10)", "_rowid_"},
               {"ROWID TEXT, _rowid_ TEXT, B VARCHAR(10)", "oid"},
               {"oid INTEGER, _ROWID_ TEXT, B VARCHAR(10), rowid TEXT", "Id"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.columns);
    // The file is built anew for each case. Its side files have to go as well, or a log left from
    // the last table could be taken for part of the new one.
    for (const char *side : {"", "-wal", "-shm"})
      std::filesystem::remove(db.file(std::string("R.DB") + side));
    std::string sql = std::string("CREATE TABLE R (") + c.columns + ");";
    if (std::string(c.rowid) == "Id")
      sql = std::string("CREATE TABLE R (Id INTEGER PRIMARY KEY, ") + c.columns + ");";
    db.exec("R.DB", sql);
    // A write addressed by the plain name rowid would compare with this column and so reach all
    // three rows or none, never just the one meant.
    for (const char *b : {"one", "two", "three"}) {
      // Every row's own column named rowid holds the same text.
      SqliteFile(db.file("R.DB"))
          .exec("INSERT INTO R (B) VALUES ('" + std::string(b) + "');" + "UPDATE R SET rowid = '1';");
    }
    dbe_cursor *cursor = open("R.DB");
    ASSERT_TRUE(cursor);
    // The position of B differs between the cases (1, 2 and 3), so it is looked up by name.
    int b = 0;
    for (int i = 0; i < api.cursor_column_count(cursor); ++i) {
      dbe_column_info info{};
      api.cursor_column(cursor, i, &info);
      if (std::string(info.name) == "B")
        b = i;
    }
    int found = 0;
    ASSERT_EQ(api.cursor_goto_number(cursor, 2, &found), DBE_OK);
    dbe_record *record = newRecord(cursor);
    ASSERT_EQ(api.cursor_lock(cursor, record), DBE_OK);
    dbe_value changed{};
    changed.text = "TWO";
    changed.length = 3;
    ASSERT_EQ(api.record_set(record, b, &changed), DBE_OK);
    ASSERT_EQ(api.cursor_modify(cursor, record), DBE_OK);
    ASSERT_EQ(api.cursor_goto_number(cursor, 3, &found), DBE_OK);
    ASSERT_EQ(api.cursor_delete(cursor), DBE_OK);
    // The first row is untouched, the second changed and the third gone, so the modify and the
    // delete each reached exactly one row.
    EXPECT_EQ(storedRows(db.file("R.DB"), c.rowid),
              (std::vector<std::vector<std::string>>{{"1", "one"}, {"2", "TWO"}}));
    // The next round removes this file, so the cursor must not stay open on it.
    close(cursor);
  }
}

TEST_F(Identity, ATableWhoseColumnsHideEveryNameOfTheRowIdIsOnlyRead) {
  db.exec("R.DB", "CREATE TABLE R (rowid TEXT, _rowid_ TEXT, oid TEXT, B VARCHAR(10));"
                  "INSERT INTO R VALUES ('x', 'y', 'z', 'one');");
  dbe_cursor *cursor = nullptr;
  // With no name left for the row id and no key column in its place, a write could not single out
  // its row, so opening for writing is refused from the start.
  EXPECT_EQ(api.cursor_open(database, "R.DB", DBE_OPEN_READ_WRITE, &cursor), DBE_ERR_READ_ONLY);
  auto texts = contexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Table: " + db.file("R.DB").string());
  EXPECT_NE(texts[1].find("hide the row identity"), std::string::npos) << texts[1];
  // Reading needs no way to address a single row for a write, so this mode still works.
  cursor = open("R.DB", DBE_OPEN_READ_ONLY);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(current(cursor), "x|y|z|one");
}

TEST_F(Identity, CreateRefusesTheNamesOfTheRowId) {
  for (const char *columns : {"rowid TEXT, B INTEGER", "A INTEGER, _RowId_ TEXT", "OID INTEGER"}) {
    EXPECT_EQ(api.database_create_table(database, "R.DB", columns), DBE_ERR_BAD_DEFINITION) << columns;
    EXPECT_FALSE(std::filesystem::exists(db.file("R.DB"))) << columns;
  }
  // Only the exact names are refused, not longer ones that contain them.
  EXPECT_EQ(api.database_create_table(database, "R.DB", "rowids TEXT, oid2 INTEGER"), DBE_OK);
}

// Another program deletes the locked record with SQLite alone and inserts a
// new one, which takes the freed highest row id.
TEST_F(Identity, AModifyDoesNotOverwriteARecordThatTookTheRowIdOfTheLockedOne) {
  db.createStock();
  db.addStock({"('А', 'a', 1, 1)", "('Б', 'b', 2, 2)", "('В', 'v', 3, 3)"});
  dbe_cursor *stock = open("NALICH.DB");
  int found = 0;
  // The last record has row id 3, the highest. SQLite gives a new row the highest id plus one, so
  // deleting this record frees 3 for the next insert.
  ASSERT_EQ(api.cursor_last(stock, &found), DBE_OK);
  dbe_record *record = newRecord(stock);
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  ASSERT_EQ(OtherProgram::run("sql_writer", {db.file("NALICH.DB").string(),
                                             "DELETE FROM NALICH WHERE rowid = 3;"
                                             "INSERT INTO NALICH VALUES ('Г', 'other', 9, 9);"}),
            0);
  // Confirms that the id was really given again; without that, the modify below would prove
  // nothing.
  ASSERT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("SELECT rowid FROM NALICH WHERE Naim = 'Г'"), "3");
  fill(stock, record, {"В", "mine", "3", "3"});
  // The row id still matches, but the row no longer holds the values that were locked, and that
  // has to count as not found.
  EXPECT_EQ(api.cursor_modify(stock, record), DBE_ERR_RECORD_NOT_FOUND);
  EXPECT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("SELECT Model FROM NALICH WHERE rowid = 3"), "other");
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_OK) << "the record now there can be locked and changed";
  fill(stock, record, {"Г", "mine", "9", "9"});
  EXPECT_EQ(api.cursor_modify(stock, record), DBE_OK);
  EXPECT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("SELECT Model FROM NALICH WHERE rowid = 3"), "mine");
}

TEST_F(Identity, ALockTakenThroughASymbolicLinkIsSeenThroughTheRealName) {
  db.createStock();
  db.addStock({"('А', 'a', 1, 1)", "('Б', 'b', 2, 2)"});
  TempDir other;
  std::filesystem::create_directory_symlink(db.directory(), other / "FIRMA");
  std::filesystem::create_directory(other / "ONE");
  std::filesystem::create_symlink(db.file("NALICH.DB"), other / "ONE" / "NALICH.DB");
  // One path reaches the table through a linked directory, the other through a link to the file
  // inside a real directory.
  for (auto directory : {other / "FIRMA", other / "ONE"}) {
    SCOPED_TRACE(directory.string());
    OtherProgram holder("lock_holder", {directory.string(), "NALICH.DB", "Naim", "2"});
    ASSERT_EQ(holder.readLine(), "locked");
    dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
    int found = 0;
    // The same position in the same index order as the holder's, and therefore the same record.
    ASSERT_EQ(api.cursor_goto_number(stock, 2, &found), DBE_OK);
    dbe_record *record = newRecord(stock);
    EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_RECORD_LOCKED);
    close(stock);
  }
  // The lock file and the log have to lie beside the real file. Beside the link, each process
  // would look at its own lock file and miss the other's lock.
  EXPECT_FALSE(std::filesystem::exists(other / "ONE" / "NALICH.DB.lck"));
  EXPECT_FALSE(std::filesystem::exists(other / "ONE" / "NALICH.DB-wal"));
}

TEST_F(Identity, ATableFileWithASecondHardLinkIsRefusedUnderEitherName) {
  db.createStock();
  db.addStock({"('А', 'a', 1, 1)"});
  TempDir other;
  // Unlike a symbolic link, a hard link has no real name behind it that both paths could be
  // resolved to.
  std::filesystem::create_hard_link(db.file("NALICH.DB"), other / "NALICH.DB");
  dbe_cursor *cursor = nullptr;
  for (auto mode : {DBE_OPEN_READ_WRITE, DBE_OPEN_READ_ONLY}) {
    EXPECT_EQ(api.cursor_open(database, "NALICH.DB", mode, &cursor), DBE_ERR_TABLE_IO);
    auto texts = contexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "File: " + db.file("NALICH.DB").string());
    EXPECT_NE(texts[1].find("2 names (hard links)"), std::string::npos) << texts[1];
  }
  // The second name is refused in another process as well, which ends with exit code 1.
  EXPECT_EQ(OtherProgram::run("lock_holder", {other.path().string(), "NALICH.DB", "-", "1"}), 1);
  // With one name left the file opens again, so the refusal depends on the present link count and
  // leaves no mark.
  std::filesystem::remove(other / "NALICH.DB");
  EXPECT_TRUE(open("NALICH.DB"));
}
