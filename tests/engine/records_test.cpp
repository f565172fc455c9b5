/*
 * Covers the basic work with records through the engine's C interface: column and index
 * descriptions, reading in index order, writing, and fetching pages. Most tests build a small
 * table, open a cursor and compare records as text with fields joined by a bar. Where the stored
 * form matters, the file is also read directly with SQLite, so a mistake in the engine's reading
 * cannot hide one in its writing. The last test lets another program change a record between the
 * cursor's read and its delete.
 */
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/OtherProgram.h"
#include "tests/support/SqliteFile.h"

using Records = EngineFixture;

TEST_F(Records, StockTableOpensInIndexOrderWithItsColumns) {
  db.createStock();
  db.addStock({"('Сыр', 'Б', 2, 10.5)", "('Молоко', 'А', 1, 3)", "('Хлеб', NULL, 5, 1.25)"});
  // The lower-case name must reach the same table that the other tests open as NALICH.DB.
  dbe_cursor *stock = open("nalich.db", DBE_OPEN_READ_WRITE, "Naim");
  ASSERT_TRUE(stock);
  ASSERT_EQ(api.cursor_column_count(stock), 4);
  struct Expected {
    const char *name;
    dbe_kind kind;
    // Only the text columns report a length; the number kinds report 0.
    int size;
  } expected[] = {{"Naim", DBE_KIND_STRING, 20},
                  {"Model", DBE_KIND_STRING, 50},
                  {"Kolvo", DBE_KIND_SMALLINT, 0},
                  {"Zena", DBE_KIND_CURRENCY, 0}};
  for (int i = 0; i < 4; ++i) {
    dbe_column_info info{};
    ASSERT_EQ(api.cursor_column(stock, i, &info), DBE_OK);
    EXPECT_STREQ(info.name, expected[i].name);
    EXPECT_EQ(info.kind, expected[i].kind);
    EXPECT_EQ(info.size, expected[i].size);
    EXPECT_FALSE(info.required);
  }
  ASSERT_EQ(api.cursor_index_count(stock), 1);
  dbe_index_info index{};
  ASSERT_EQ(api.cursor_index(stock, 0, &index), DBE_OK);
  EXPECT_STREQ(index.name, "Naim");
  EXPECT_EQ(index.column_count, 1);
  EXPECT_EQ(index.columns[0], 0);
  EXPECT_EQ(all(stock), (std::vector<std::string>{"Молоко|А|1|3", "Сыр|Б|2|10.5", "Хлеб|NULL|5|1.25"}));
  EXPECT_EQ(count(stock), 3);
}

TEST_F(Records, ProductTableReadsInPrimaryKeyOrderAndMarksRequired) {
  db.createProducts();
  db.addProducts({"('Сыр', 2)", "('Молоко', 1)"});
  // No index is named here, so the order checked below has to come from the primary key: Молоко
  // first, though it was added second.
  dbe_cursor *products = open("NAIM.DB");
  ASSERT_TRUE(products);
  dbe_column_info info{};
  ASSERT_EQ(api.cursor_column(products, 0, &info), DBE_OK);
  EXPECT_TRUE(info.required);
  dbe_index_info index{};
  ASSERT_EQ(api.cursor_index(products, 0, &index), DBE_OK);
  EXPECT_TRUE(index.is_default);
  EXPECT_TRUE(index.unique);
  EXPECT_EQ(current(products), "Молоко|1");
  EXPECT_EQ(all(products), (std::vector<std::string>{"Молоко|1", "Сыр|2"}));
}

TEST_F(Records, InsertModifyDeleteKeepTheOrderAndThePosition) {
  db.createStock();
  db.addStock({"('Б', 'b1', 1, 1)", "('Г', 'g1', 1, 1)"});
  dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *record = newRecord(stock);

  fill(stock, record, {"В", "v1", "3", "2.5"});
  ASSERT_EQ(api.cursor_insert(stock, record), DBE_OK);
  EXPECT_EQ(current(stock), "В|v1|3|2.5");
  // В sorts between Б and Г, and the cursor stands on the record it has just inserted.
  EXPECT_EQ(number(stock), 2);
  EXPECT_EQ(count(stock), 3);

  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  // Changing the key from В to А moves the record from number 2 to number 1, and the cursor must
  // follow it there instead of staying at the old place.
  fill(stock, record, {"А", "a1", "4", "7"});
  ASSERT_EQ(api.cursor_modify(stock, record), DBE_OK);
  EXPECT_EQ(current(stock), "А|a1|4|7");
  EXPECT_EQ(number(stock), 1);

  ASSERT_EQ(api.cursor_delete(stock), DBE_OK);
  EXPECT_EQ(current(stock), "Б|b1|1|1") << "the following record is current";
  EXPECT_EQ(number(stock), 1);
  int found = 0;
  // The cursor goes to Г, the end of the order, where no following record exists and the delete
  // has to fall back to the one before.
  ASSERT_EQ(api.cursor_last(stock, &found), DBE_OK);
  ASSERT_EQ(api.cursor_delete(stock), DBE_OK);
  EXPECT_EQ(current(stock), "Б|b1|1|1") << "after the last, the previous one";
  ASSERT_EQ(api.cursor_delete(stock), DBE_OK);
  // With the last record gone the cursor has no current record, and this is no error.
  EXPECT_EQ(current(stock), "<none>");
  EXPECT_EQ(count(stock), 0);
  EXPECT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("SELECT count(*) FROM NALICH"), "0");
}

TEST_F(Records, EmptyTextIsStoredAsBlank) {
  db.createStock();
  dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *record = newRecord(stock);
  fill(stock, record, {"Сыр", "", "1", "1"});
  ASSERT_EQ(api.cursor_insert(stock, record), DBE_OK);
  // quote() tells the two cases apart: a null value gives the word NULL, an empty text would give
  // two quotes.
  EXPECT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("SELECT quote(Model) FROM NALICH"), "NULL");
  EXPECT_EQ(current(stock), "Сыр|NULL|1|1");
}

TEST_F(Records, FetchReadsNeighboursWithoutMoving) {
  db.createStock();
  db.addStock({"('А', '1', 1, 1)", "('Б', '2', 1, 1)", "('В', '3', 1, 1)", "('Г', '4', 1, 1)"});
  dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  int64_t moved = 0;
  ASSERT_EQ(api.cursor_move(stock, 2, &moved), DBE_OK);
  ASSERT_EQ(moved, 2);
  std::vector<dbe_record *> page{newRecord(stock), newRecord(stock), newRecord(stock)};
  int fetched = 0;
  // The cursor stands on В, the third of four. Three records are asked for going forward but only
  // Г follows, so fetched is 1 and only page[0] may be read.
  ASSERT_EQ(api.cursor_fetch(stock, 1, 3, page.data(), &fetched), DBE_OK);
  ASSERT_EQ(fetched, 1);
  EXPECT_EQ(text(stock, page[0]), "Г|4|1|1");
  ASSERT_EQ(api.cursor_fetch(stock, -1, 3, page.data(), &fetched), DBE_OK);
  ASSERT_EQ(fetched, 2);
  // Going backward the nearest record comes first: Б, then А.
  EXPECT_EQ(text(stock, page[0]), "Б|2|1|1");
  EXPECT_EQ(text(stock, page[1]), "А|1|1|1");
  // Both fetches must leave the cursor on В, still number 3.
  EXPECT_EQ(current(stock), "В|3|1|1");
  EXPECT_EQ(number(stock), 3);
}

TEST_F(Records, DeleteRemovesOnlyTheRecordAsItWasRead) {
  db.createStock();
  db.addStock({"('А', 'a', 1, 1)", "('Б', 'b', 2, 2)"});
  dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *seen = newRecord(stock);
  // ASSERT_EQ returns from the function it stands in and needs that function to return nothing,
  // which this lambda fulfils.
  auto otherProgram = [&](const char *sql) {
    ASSERT_EQ(OtherProgram::run("sql_writer", {db.file("NALICH.DB").string(), sql}), 0);
  };
  // The cases build on each other: the second changes the very record that the first one inserted.
  struct Case {
    const char *what, *change, *remaining;
  } cases[] = {
      // SQLite gives the highest row id again, so the new record takes the gone one's.
      {"deleted, and its row id taken by a new record",
       "DELETE FROM NALICH WHERE Naim = 'Б';"
       "INSERT INTO NALICH VALUES ('Б', 'new', 3, 3)",
       "А Б"},
      {"changed", "UPDATE NALICH SET Kolvo = 9 WHERE Naim = 'Б'", "А Б"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(api.cursor_last(stock, nullptr), DBE_OK);
    // Reads the record before the other program writes, so the delete below has an older state to
    // compare with.
    ASSERT_EQ(api.cursor_read(stock, seen), DBE_OK);
    otherProgram(c.change);
    // In the first case a record with the same name and row id exists, yet it is not the one that
    // was read. Matching by row id alone would delete another program's new record.
    EXPECT_EQ(api.cursor_delete(stock), DBE_ERR_RECORD_NOT_FOUND) << c.what;
    EXPECT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("SELECT group_concat(Naim, ' ') FROM NALICH"),
              c.remaining)
        << c.what;
  }
  // Read again, the record as it is now goes.
  ASSERT_EQ(api.cursor_last(stock, nullptr), DBE_OK);
  // Traces of both cases: new and 3 come from the insert, 9 from the update.
  EXPECT_EQ(current(stock), "Б|new|9|3");
  ASSERT_EQ(api.cursor_delete(stock), DBE_OK);
  EXPECT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("SELECT group_concat(Naim, ' ') FROM NALICH"), "А");
}
