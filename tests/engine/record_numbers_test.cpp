#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/OtherProgram.h"
#include "tests/support/SqliteFile.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

// Record numbers, record counts and going to a record number on a table
// large enough for the engine's position sketch, checked after every step
// against what SQLite itself counts in the same file, while this cursor
// inserts, changes and deletes records and another program writes between
// two reads. Kolvo is each record's own identity.
class RecordNumbers : public EngineFixture {
protected:
  static constexpr int kRecords = 4000;
  // SQL literals, quotes included, ready to paste into a statement. NULL must stay first, because
  // the key change below skips it by its position.
  const std::vector<std::string> names = {"NULL",     "'Арбуз'", "'Батон'",  "'Молоко'", "'Сыр'",
                                          "'Творог'", "'Хлеб'",  "'Яблоки'", "'Apple'",  "'Zucker'"};

  void SetUp() override {
    EngineFixture::SetUp();
    db.exec("GOODS.DB", "CREATE TABLE GOODS (Naim VARCHAR(20), Model VARCHAR(20), Kolvo INTEGER);"
                        "CREATE INDEX Naim ON GOODS (Naim);"
                        "CREATE INDEX NaimModel ON GOODS (Naim, Model);");
    // One transaction around all the inserts means one commit instead of 4000.
    std::string sql = "BEGIN;";
    for (int i = 0; i < kRecords; ++i)
      sql += "INSERT INTO GOODS VALUES (" + names[(i * 7) % names.size()] + ", " +
             (i % 11 == 0 ? std::string("NULL") : "'m" + std::to_string(i % 13) + "'") + ", " +
             std::to_string(i) + ");";
    db.exec("GOODS.DB", sql + "COMMIT;");
  }

  std::string file() { return db.file("GOODS.DB").string(); }

  // The identities in the order, as SQLite sorts the rows.
  std::vector<std::string> order(const std::string &orderBy) {
    std::vector<std::string> ids;
    // Each call opens the file anew, apart from the engine's connection, so it sees what was
    // committed and not what the cursor believes.
    for (auto &row : SqliteFile(db.file("GOODS.DB")).rows("SELECT Kolvo FROM GOODS ORDER BY " + orderBy))
      ids.push_back(row[0]);
    return ids;
  }
};

TEST_F(RecordNumbers, AgreeWithAPlainCountThroughOwnAndOtherProgramsWrites) {
  struct Case {
    const char *index;
    // The trailing rowid settles ties, which gives each record exactly one expected number.
    // Without an index the row id alone is the order.
    const char *orderBy;
  } cases[] = {{"Naim", "Naim, rowid"}, {"NaimModel", "Naim, Model, rowid"}, {nullptr, "rowid"}};
  // The fixed seed repeats the same choices on each run, so a failing step can be found again by
  // its number.
  std::mt19937 random(20261222);
  // Declared outside the loop over the cases, since all of them write to the same table and an
  // identity must not come up twice.
  int nextId = kRecords;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.orderBy);
    dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, c.index);
    dbe_record *record = newRecord(cursor);
    auto expected = order(c.orderBy);
    auto pick = [&](size_t n) { return static_cast<int64_t>(random() % n); };
    count(cursor); // starts the sketch
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int step = 0; step < 300; ++step) {
      std::string did;
      bool written = true;
      switch (pick(9)) {
      case 0:
      case 1: { // a jump to a record number, at times beyond the last
        // With 4000 records n runs from 1 to 4003, and 4001 to 4003 must come back as not found.
        int64_t n = 1 + pick(expected.size() + 3);
        int found = 0;
        ASSERT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
        ASSERT_EQ(found != 0, n <= static_cast<int64_t>(expected.size())) << "go to " << n;
        did = "go to " + std::to_string(n);
        written = false;
        break;
      }
      case 2: { // a jump by key
        int found = 0;
        std::string id = expected[pick(expected.size())];
        ASSERT_EQ(api.cursor_locate(cursor, 2, id.c_str(), DBE_LOCATE_EXACT, &found), DBE_OK);
        ASSERT_TRUE(found);
        did = "locate " + id;
        written = false;
        break;
      }
      case 3: { // a move by some records
        // From -600 to 599, so a move may run past either end. The checks below take the position
        // from the record itself and need no target here.
        int64_t by = pick(1200) - 600, moved = 0;
        ASSERT_EQ(api.cursor_move(cursor, by, &moved), DBE_OK);
        did = "move by " + std::to_string(by);
        written = false;
        break;
      }
      case 4: { // an own insert
        std::string name = names[pick(names.size())];
        // Cuts the SQL quotes off, 'Сыр' becoming Сыр. Each quote is a single byte, so cutting by
        // bytes leaves the UTF-8 text whole.
        fill(cursor, record,
             {name == "NULL" ? name : name.substr(1, name.size() - 2), "n", std::to_string(nextId++)});
        ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK);
        did = "insert";
        break;
      }
      case 5: { // an own change of the key
        ASSERT_EQ(api.cursor_lock(cursor, record), DBE_OK);
        dbe_value naim{};
        // Picks positions 1 to 9, never NULL, so there are always quotes to cut off.
        std::string name = names[pick(names.size() - 1) + 1];
        name = name.substr(1, name.size() - 2);
        // The value points into name, which therefore has to live until record_set has returned.
        naim.text = name.c_str();
        naim.length = name.size();
        ASSERT_EQ(api.record_set(record, 0, &naim), DBE_OK);
        ASSERT_EQ(api.cursor_modify(cursor, record), DBE_OK);
        did = "modify to " + name;
        break;
      }
      case 6: // an own delete
        ASSERT_EQ(api.cursor_delete(cursor), DBE_OK);
        did = "delete";
        break;
      case 7: { // another program's inserts and deletes
        // Any record may go, even the one the cursor stands on; the checks below then still demand
        // a current record that exists in the file.
        std::string sql = "DELETE FROM GOODS WHERE Kolvo = " + expected[pick(expected.size())] + ";";
        for (int i = 0; i < 3; ++i)
          sql += "INSERT INTO GOODS VALUES (" + names[pick(names.size())] + ", 'o', " +
                 std::to_string(nextId++) + ");";
        ASSERT_EQ(OtherProgram::run("sql_writer", {file(), sql}), 0);
        did = "another program's write";
        break;
      }
      default: // time for a sketch to be built
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        did = "pause";
        written = false;
      }
      if (written)
        expected = order(c.orderBy);
      SCOPED_TRACE("step " + std::to_string(step) + ": " + did);
      ASSERT_EQ(count(cursor), static_cast<int64_t>(expected.size()));
      // Finds where the cursor stands from its identity. The list counts from 0 and record numbers
      // from 1, hence the + 1 below.
      auto at = std::find(expected.begin(), expected.end(), value(cursor, 2));
      ASSERT_NE(at, expected.end());
      ASSERT_EQ(number(cursor), at - expected.begin() + 1);
      // And back from the number to the record.
      int64_t n = 1 + pick(expected.size()), moved = 0;
      int found = 0;
      ASSERT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
      ASSERT_TRUE(found);
      ASSERT_EQ(value(cursor, 2), expected[n - 1]) << "go to " << n;
      ASSERT_EQ(api.cursor_move(cursor, pick(40) - 20, &moved), DBE_OK);
      // moved is the distance really gone, so the index stays inside the list: from n = 5 a move
      // by -20 gives moved = -4, index 0 and number 1.
      ASSERT_EQ(value(cursor, 2), expected[n - 1 + moved]);
      ASSERT_EQ(number(cursor), n + moved);
    }
    close(cursor);
  }
}

// Own inserts into one stretch of the order, far more than the sketch's
// spacing: the numbers stay right as the stretch between two samples grows.
TEST_F(RecordNumbers, StayRightThroughManyOwnInsertsInOneStretch) {
  dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *record = newRecord(cursor);
  count(cursor); // starts the sketch
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  for (int i = 0; i < 700; ++i) {
    fill(cursor, record, {"Батон", "n", std::to_string(kRecords + i)});
    ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK);
    if (i % 50 != 49)
      continue;
    auto expected = order("Naim, rowid");
    SCOPED_TRACE("insert " + std::to_string(i));
    auto at = std::find(expected.begin(), expected.end(), value(cursor, 2));
    ASSERT_EQ(number(cursor), at - expected.begin() + 1);
    ASSERT_EQ(count(cursor), static_cast<int64_t>(expected.size()));
  }
  close(cursor);
}

TEST_F(RecordNumbers, TheLastAndTheFirstRecordAfterAnotherProgramsChange) {
  dbe_cursor *cursor = open("GOODS.DB", DBE_OPEN_READ_WRITE, "Naim");
  count(cursor);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Removes identities 0 to 99 after the count, leaving 3900 records, so a remembered count of
  // 4000 would put the last record in the wrong place.
  ASSERT_EQ(OtherProgram::run("sql_writer", {file(), "DELETE FROM GOODS WHERE Kolvo < 100"}), 0);
  auto expected = order("Naim, rowid");
  int found = 0;
  ASSERT_EQ(api.cursor_goto_number(cursor, static_cast<int64_t>(expected.size()), &found), DBE_OK);
  ASSERT_TRUE(found);
  EXPECT_EQ(value(cursor, 2), expected.back());
  ASSERT_EQ(api.cursor_goto_number(cursor, static_cast<int64_t>(expected.size()) + 1, &found), DBE_OK);
  EXPECT_FALSE(found);
  EXPECT_EQ(value(cursor, 2), expected.back()) << "position kept";
  ASSERT_EQ(api.cursor_goto_number(cursor, 1, &found), DBE_OK);
  EXPECT_EQ(value(cursor, 2), expected.front());
  EXPECT_EQ(number(cursor), 1);
}
