/*
 * Drives cursors through a table of 311 records and compares each landing place, record number and
 * count with what SQLite gives for the same ORDER BY. The rowid ends each order, so that records
 * with equal keys have one fixed sequence. Later tests change the table between two calls, from
 * another process or through the cursor itself, and check that position and numbers follow. The
 * last one checks that the engine leaves no read open that would hold up a checkpoint.
 */
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/OtherProgram.h"
#include "tests/support/SqliteFile.h"

#include <algorithm>

// Moves through orders with many ties on one key and blank keys, checked
// against the order SQLite itself gives for the same rows.
class Moves : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    db.exec("GOODS.DB", "CREATE TABLE GOODS (Naim VARCHAR(20), Model VARCHAR(20), Kolvo SMALLINT);"
                        "CREATE INDEX Naim ON GOODS (Naim);"
                        "CREATE INDEX NaimModel ON GOODS (Naim, Model);");
    // 300 records of one name with models that repeat and are blank at
    // times, a few other names, and records without a name.
    std::string sql = "BEGIN;";
    // The rows come to 300 named Сыр, five named Молоко, five without a name and one Хлеб. In Naim
    // order the blank names are numbers 1 to 5, Молоко 6 to 10, Сыр 11 to 310 and Хлеб 311.
    for (int i = 0; i < 300; ++i) {
      std::string model = i % 7 == 0 ? "NULL" : "'m" + std::to_string(i % 5) + "'";
      // Kolvo is different in every row (0 to 299, then 1000 and up), so it can stand for the row
      // in comparisons.
      sql += "INSERT INTO GOODS VALUES ('Сыр', " + model + ", " + std::to_string(i) + ");";
      if (i % 30 == 0)
        sql += "INSERT INTO GOODS VALUES (" + std::string(i % 60 ? "'Молоко'" : "NULL") + ", 'x', " +
               std::to_string(1000 + i) + ");";
    }
    sql += "INSERT INTO GOODS VALUES ('Хлеб', 'a', 2000); COMMIT;";
    db.exec("GOODS.DB", sql);
  }

  // Row ids in an order as SQLite sorts them.
  std::vector<std::string> expectedOrder(const std::string &orderBy) {
    // Filled with Kolvo values, which single out the rows in this data.
    std::vector<std::string> ids;
    for (auto &row : SqliteFile(db.file("GOODS.DB")).rows("SELECT Kolvo FROM GOODS ORDER BY " + orderBy))
      ids.push_back(row[0]);
    return ids;
  }
};

TEST_F(Moves, RelativeMovesFollowTheOrderOfEveryIndex) {
  struct Case {
    const char *index;
    const char *orderBy;
  } cases[] = {{nullptr, "rowid"}, {"Naim", "Naim, rowid"}, {"NaimModel", "Naim, Model, rowid"}};
  // The steps run past both ends on purpose. From index 58 the step of 400 stops at 310 and
  // reports 252 moved; the step of -1000 from 309 stops at 0 and reports -309.
  const int64_t steps[] = {1, 1, 7, 150, -3, 2, -100, 400, -1, -1000, 5, 1, 1, 1, -2};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.orderBy);
    auto expected = expectedOrder(c.orderBy);
    dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, c.index);
    ASSERT_EQ(api.cursor_first(cursor, nullptr), DBE_OK);
    int64_t at = 0, size = static_cast<int64_t>(expected.size());
    for (int64_t step : steps) {
      // A move beyond an end stops on the last or first record instead of failing.
      int64_t target = std::clamp<int64_t>(at + step, 0, size - 1);
      int64_t moved = 0;
      ASSERT_EQ(api.cursor_move(cursor, step, &moved), DBE_OK);
      EXPECT_EQ(moved, target - at) << "step " << step;
      at = target;
      EXPECT_EQ(value(cursor, 2), expected[at]) << "after step " << step;
      // Record numbers start at 1, while the index into the expected order starts at 0.
      EXPECT_EQ(number(cursor), at + 1);
    }
    // The whole order, one record at a time, and back.
    EXPECT_EQ(all(cursor).size(), expected.size());
    // Set the position afresh, since the walk back must start from the last record.
    ASSERT_EQ(api.cursor_last(cursor, nullptr), DBE_OK);
    for (int64_t i = size - 1; i >= 0; --i) {
      ASSERT_EQ(value(cursor, 2), expected[i]);
      int64_t moved = 0;
      ASSERT_EQ(api.cursor_move(cursor, -1, &moved), DBE_OK);
      // On the first record there is nowhere to go: the call still succeeds but reports 0.
      ASSERT_EQ(moved, i > 0 ? -1 : 0);
    }
  }
}

TEST_F(Moves, RecordNumbersAndPagesMatchTheOrder) {
  auto expected = expectedOrder("Naim, Model, rowid");
  dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, "NaimModel");
  // Number 6 is the first record after the five blank names; the last number is the size of the
  // table.
  for (int64_t n : {1, 2, 6, 150, 299, static_cast<int>(expected.size())}) {
    int found = 0;
    ASSERT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
    ASSERT_TRUE(found);
    EXPECT_EQ(value(cursor, 2), expected[n - 1]);
    EXPECT_EQ(number(cursor), n);
  }
  // Starts as 1 so that the check proves the call itself wrote 0.
  int found = 1;
  ASSERT_EQ(api.cursor_goto_number(cursor, static_cast<int64_t>(expected.size()) + 1, &found), DBE_OK);
  EXPECT_FALSE(found);
  EXPECT_EQ(number(cursor), static_cast<int64_t>(expected.size())) << "position kept";

  ASSERT_EQ(api.cursor_goto_number(cursor, 100, &found), DBE_OK);
  std::vector<dbe_record *> page;
  for (int i = 0; i < 20; ++i)
    page.push_back(newRecord(cursor));
  int fetched = 0;
  ASSERT_EQ(api.cursor_fetch(cursor, 1, 20, page.data(), &fetched), DBE_OK);
  ASSERT_EQ(fetched, 20);
  // The first fetch leaves the cursor on number 100, so this one starts from there and not from
  // the end of the page. It goes backwards: page[0] is number 99 (index 98) and page[19] is number
  // 80.
  ASSERT_EQ(api.cursor_fetch(cursor, -1, 20, page.data(), &fetched), DBE_OK);
  ASSERT_EQ(fetched, 20);
  for (int i = 0; i < 20; ++i) {
    dbe_value kolvo{};
    api.record_get(page[i], 2, &kolvo);
    EXPECT_EQ(std::to_string(kolvo.integer), expected[98 - i]);
  }
}

TEST_F(Moves, SwitchingTheIndexKeepsTheCurrentRecord) {
  dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, "Naim");
  int found = 0;
  // Record 1030 is number 6 in Naim order and number 33 by rowid, so the number must be worked out
  // again after the switch while the record stays the same.
  ASSERT_EQ(api.cursor_locate(cursor, 2, "1030", DBE_LOCATE_EXACT, &found), DBE_OK);
  ASSERT_TRUE(found);
  ASSERT_EQ(api.cursor_set_index(cursor, nullptr), DBE_OK);
  EXPECT_EQ(value(cursor, 2), "1030");
  auto rowidOrder = expectedOrder("rowid");
  EXPECT_EQ(number(cursor), std::find(rowidOrder.begin(), rowidOrder.end(), "1030") - rowidOrder.begin() + 1);
}

TEST_F(Moves, GotoRecordFindsItOrTheOneInItsPlace) {
  dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *kept = newRecord(cursor);
  int found = 0;
  ASSERT_EQ(api.cursor_locate(cursor, 2, "1090", DBE_LOCATE_EXACT, &found), DBE_OK);
  ASSERT_EQ(api.cursor_read(cursor, kept), DBE_OK);
  // Moving away first means that the return to 1090 comes from the saved record and not from the
  // old position.
  ASSERT_EQ(api.cursor_first(cursor, nullptr), DBE_OK);
  ASSERT_EQ(api.cursor_goto_record(cursor, kept, &found), DBE_OK);
  EXPECT_TRUE(found);
  EXPECT_EQ(value(cursor, 2), "1090");

  dbe_record *other = newRecord(cursor);
  ASSERT_EQ(api.cursor_read(cursor, other), DBE_OK);
  EXPECT_TRUE(api.record_same_place(kept, other));

  // Another program deletes it: the next record in the order takes its place.
  ASSERT_EQ(
      OtherProgram::run("sql_writer", {db.file("GOODS.DB").string(), "DELETE FROM GOODS WHERE Kolvo = 1090"}),
      0);
  // Again away from the old place, so the landing depends on what the saved record remembers of
  // its key.
  ASSERT_EQ(api.cursor_first(cursor, nullptr), DBE_OK);
  ASSERT_EQ(api.cursor_goto_record(cursor, kept, &found), DBE_OK);
  EXPECT_FALSE(found);
  // Read after the delete, so the entry after 1030 is now 1150, where 1090 used to be.
  auto expected = expectedOrder("Naim, rowid");
  auto at = std::find(expected.begin(), expected.end(), "1030"); // the one before it
  ASSERT_NE(at, expected.end());
  EXPECT_EQ(value(cursor, 2), *(at + 1)) << "the record after the gone one";
}

TEST_F(Moves, AnotherProgramsInsertsBetweenTwoReadsAreSeen) {
  dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, "Naim");
  ASSERT_EQ(api.cursor_last(cursor, nullptr), DBE_OK);
  int64_t before = count(cursor);
  EXPECT_EQ(number(cursor), before);
  EXPECT_EQ(value(cursor, 0), "Хлеб");

  // Арбуз sorts before Хлеб and Яблоки after it. The cursor stays on Хлеб, whose number goes from
  // 311 to 312 while the count becomes 313.
  ASSERT_EQ(OtherProgram::run("sql_writer", {db.file("GOODS.DB").string(),
                                             "INSERT INTO GOODS VALUES ('Яблоки', 'z', 3000);"
                                             "INSERT INTO GOODS VALUES ('Арбуз', 'z', 3001);"}),
            0);
  EXPECT_EQ(count(cursor), before + 2);
  EXPECT_EQ(number(cursor), before + 1) << "one record now before it, one after";
  int64_t moved = 0;
  ASSERT_EQ(api.cursor_move(cursor, 1, &moved), DBE_OK);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(value(cursor, 0), "Яблоки");
  EXPECT_EQ(number(cursor), before + 2);
}

TEST_F(Moves, NumbersCountOnFromTheRecordInThePlaceOfOneAnotherProgramDeleted) {
  dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, "Naim");
  int found = 0;
  ASSERT_EQ(api.cursor_locate(cursor, 2, "1090", DBE_LOCATE_EXACT, &found), DBE_OK);
  // This is 7: five blank names and 1030 come before it.
  int64_t at = number(cursor);
  ASSERT_EQ(
      OtherProgram::run("sql_writer", {db.file("GOODS.DB").string(), "DELETE FROM GOODS WHERE Kolvo = 1090"}),
      0);
  EXPECT_EQ(number(cursor), at) << "the number of the record now in its place";
  auto expected = expectedOrder("Naim, rowid");
  int64_t moved = 0;
  // The cursor still stands at the deleted record's place, so one step forward reaches 1150 and
  // the number stays 7. The next step reaches 1210, number 8.
  ASSERT_EQ(api.cursor_move(cursor, 1, &moved), DBE_OK);
  EXPECT_EQ(value(cursor, 2), expected[at - 1]) << "the first record passed is the one in its place";
  EXPECT_EQ(number(cursor), at);
  ASSERT_EQ(api.cursor_move(cursor, 1, &moved), DBE_OK);
  EXPECT_EQ(value(cursor, 2), expected[at]);
  EXPECT_EQ(number(cursor), at + 1);
}

TEST_F(Moves, OwnWritesKeepNumberAndCountUpToDate) {
  dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, "Naim");
  int64_t total = count(cursor);
  dbe_record *record = newRecord(cursor);
  fill(cursor, record, {"Арбуз", "q", "5000"});
  ASSERT_EQ(api.cursor_begin(cursor), DBE_OK);
  ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK);
  fill(cursor, record, {"Ананас", "q", "5001"});
  ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK);
  EXPECT_EQ(count(cursor), total + 2);
  // The rollback takes back both inserts, and the count must drop with them although the cursor
  // had already counted them.
  ASSERT_EQ(api.cursor_rollback(cursor), DBE_OK);
  EXPECT_EQ(count(cursor), total);

  // The rollback changed the table but not the record buffer, which still holds Ананас and is
  // inserted as it is.
  ASSERT_EQ(api.cursor_begin(cursor), DBE_OK);
  ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK);
  ASSERT_EQ(api.cursor_commit(cursor), DBE_OK);
  EXPECT_EQ(count(cursor), total + 1);
  // Counted over a separate connection, which sees the insert only because it has been committed.
  auto nulls = SqliteFile(db.file("GOODS.DB")).scalar("SELECT count(*) FROM GOODS WHERE Naim IS NULL");
  EXPECT_EQ(number(cursor), std::stoll(nulls) + 1) << "blank names first, then Ананас";
  // An insert leaves the cursor on the new record, so this deletes Ананас and the count returns to
  // where it began.
  ASSERT_EQ(api.cursor_delete(cursor), DBE_OK);
  EXPECT_EQ(count(cursor), total);
}

TEST_F(Moves, NoReadStaysOpenBetweenCalls) {
  dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, "NaimModel");
  SqliteFile other(db.file("GOODS.DB"));
  other.exec("UPDATE GOODS SET Kolvo = Kolvo WHERE Naim = 'Хлеб'");
  int found = 0;
  int64_t moved = 0, n = 0;
  dbe_record *record = newRecord(cursor);
  std::vector<dbe_record *> page{newRecord(cursor), newRecord(cursor)};
  // A run through the calls that read, each of which could leave a statement unfinished and so
  // keep a read transaction open. The results don't matter here, only that the calls succeed.
  ASSERT_EQ(api.cursor_first(cursor, &found), DBE_OK);
  ASSERT_EQ(api.cursor_move(cursor, 5, &moved), DBE_OK);
  ASSERT_EQ(api.cursor_fetch(cursor, 1, 2, page.data(), &found), DBE_OK);
  ASSERT_EQ(api.cursor_locate(cursor, 0, "мол", DBE_LOCATE_PREFIX_NOCASE, &found), DBE_OK);
  ASSERT_EQ(api.cursor_number(cursor, &n), DBE_OK);
  ASSERT_EQ(api.cursor_count(cursor, &n), DBE_OK);
  ASSERT_EQ(api.cursor_lock(cursor, record), DBE_OK);
  ASSERT_EQ(api.cursor_modify(cursor, record), DBE_OK);
  // A full checkpoint needs every reader gone.
  other.exec("UPDATE GOODS SET Kolvo = Kolvo WHERE Naim = 'Хлеб'");
  // The first column of the result is SQLite's busy flag: 1 if a reader or writer kept the
  // checkpoint from finishing, 0 if not.
  EXPECT_EQ(other.rows("PRAGMA wal_checkpoint(TRUNCATE)")[0][0], "0") << "not blocked by a reader";
}
