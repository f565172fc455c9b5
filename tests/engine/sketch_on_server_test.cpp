// Record numbers on a server table large enough for the position sketch,
// which is built there on a connection of its own: after every step the
// cursor's count, number and going to a number agree with what the server
// itself counts, while this cursor inserts, changes and deletes records and
// another workstation (a connection of its own) writes between two reads.
// Kolvo is each record's own identity.
#include "tests/engine/support/StorageFixture.h"

#include <chrono>
#include <random>
#include <thread>

namespace {
class SketchOnServer : public StorageFixture {
protected:
  static constexpr int kRecords = 3000;
  const std::vector<std::string> names = {"Арбуз", "Батон", "Молоко", "Сыр", "Хлеб", "Apple", "Zucker"};

  void SetUp() override {
    StorageFixture::SetUp();
    if (IsSkipped())
      return;
    create("NALICH", "Naim VARCHAR(20), Model VARCHAR(50), Kolvo INTEGER, Zena CURRENCY", {"Naim:Naim"});
    server->exec("INSERT INTO \"NALICH\" (\"Naim\", \"Kolvo\") SELECT (ARRAY['Арбуз', 'Батон', 'Молоко', "
                 "'Сыр', 'Хлеб', 'Apple', 'Zucker', NULL])[n % 8 + 1], n FROM generate_series(1, " +
                 std::to_string(kRecords) + ") n");
  }

  // What the server counts: the number of a record in the index's order, the record of a number.
  const std::string numbered = "(SELECT \"Kolvo\", row_number() OVER (ORDER BY \"Naim\" COLLATE \"C\" NULLS "
                               "FIRST, \"dbe$id\") AS n FROM \"NALICH\") t";
  int64_t plainCount() { return std::stoll(server->scalar("SELECT count(*) FROM \"NALICH\"")); }
  int64_t plainNumber(const std::string &kolvo) {
    return std::stoll(server->scalar("SELECT n FROM " + numbered + " WHERE \"Kolvo\" = " + kolvo));
  }
  std::string plainRecord(int64_t number) {
    return server->scalar("SELECT \"Kolvo\" FROM " + numbered + " WHERE n = " + std::to_string(number));
  }

  unsigned long long roundTripsToGoTo(dbe_cursor *cursor, int64_t n) {
    const unsigned long long before = dbe_postgresql_round_trips();
    int found = 0;
    EXPECT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
    return dbe_postgresql_round_trips() - before;
  }
  // The sketch is built on another thread, slowly on a busy machine: it is
  // ready when going to a far number takes few round trips.
  void awaitSketch(dbe_cursor *cursor) {
    count(cursor); // starts the sketch
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (roundTripsToGoTo(cursor, kRecords / 2 + 11) > 4u && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};
} // namespace

TEST_P(SketchOnServer, AgreesWithTheServersCountThroughOwnAndAnotherWorkstationsWrites) {
  dbe_cursor *cursor = open("NALICH", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *record = newRecord(cursor);
  std::mt19937 random(20261231);
  auto pick = [&](int64_t n) { return static_cast<int64_t>(random() % n); };
  int nextId = kRecords + 1;
  count(cursor); // starts the sketch
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int step = 0; step < 120; ++step) {
    std::string did;
    switch (pick(6)) {
    case 0: // an own insert
      fill(cursor, record, {names[pick(names.size())], "n", std::to_string(nextId++), "1"});
      ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK);
      did = "insert";
      break;
    case 1: { // an own change of the key
      ASSERT_EQ(api.cursor_lock(cursor, record), DBE_OK);
      const std::string &name = names[pick(names.size())];
      dbe_value naim{};
      naim.text = name.c_str();
      naim.length = name.size();
      ASSERT_EQ(api.record_set(record, 0, &naim), DBE_OK);
      ASSERT_EQ(api.cursor_modify(cursor, record), DBE_OK);
      did = "modify to " + name;
      break;
    }
    case 2: // an own delete
      ASSERT_EQ(api.cursor_delete(cursor), DBE_OK);
      did = "delete";
      break;
    case 3: // another workstation's inserts and delete
      nextId += 2;
      server->exec("DELETE FROM \"NALICH\" WHERE \"Kolvo\" = " + plainRecord(1 + pick(plainCount())) +
                   "; INSERT INTO \"NALICH\" (\"Naim\", \"Kolvo\") VALUES ('" + names[pick(names.size())] +
                   "', " + std::to_string(nextId - 2) + "), (NULL, " + std::to_string(nextId - 1) + ")");
      did = "another workstation's write";
      break;
    default: { // a move, and time for a sketch to be built again
      int64_t moved = 0;
      ASSERT_EQ(api.cursor_move(cursor, pick(600) - 300, &moved), DBE_OK);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      did = "move";
    }
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + did);
    ASSERT_EQ(count(cursor), plainCount());
    ASSERT_EQ(number(cursor), plainNumber(value(cursor, 2)));
    int64_t n = 1 + pick(plainCount()), moved = 0;
    int found = 0;
    ASSERT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
    ASSERT_TRUE(found);
    ASSERT_EQ(value(cursor, 2), plainRecord(n)) << "go to " << n;
    ASSERT_EQ(api.cursor_move(cursor, pick(40) - 20, &moved), DBE_OK);
    ASSERT_EQ(number(cursor), n + moved);
  }
}

// Once the sketch is built, a record number and going to one cost a few
// round trips however far from a known place, and count no rows.
TEST_P(SketchOnServer, GoingToARecordNumberTakesFewRoundTrips) {
  dbe_cursor *cursor = open("NALICH", DBE_OPEN_READ_WRITE, "Naim");
  awaitSketch(cursor);
  for (int64_t n : {kRecords / 2, kRecords - 7, 1, kRecords / 3 + 5}) {
    SCOPED_TRACE("go to " + std::to_string(n));
    const unsigned long long before = dbe_postgresql_round_trips();
    int found = 0;
    ASSERT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
    ASSERT_TRUE(found);
    EXPECT_EQ(number(cursor), n);
    EXPECT_LE(dbe_postgresql_round_trips() - before, 4u);
    EXPECT_EQ(value(cursor, 2), plainRecord(n));
  }
}

// A record inserted beside the one the cursor stood on, whose number was
// known, takes its number from it, read with the new record in the round
// trip of the commit; elsewhere a walk of the keys to a sample of the
// sketch finds it, one round trip more (or, before the sketch is ready, a
// count when the number is asked).
TEST_P(SketchOnServer, ARecordInsertedBesideTheCurrentOneTakesItsNumberFromIt) {
  dbe_cursor *cursor = open("NALICH", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *record = newRecord(cursor);
  awaitSketch(cursor);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  struct Case {
    const char *standOn; // the cursor stands on the first record of this name, or on the one before it
    int64_t move;
    unsigned long long most; // the write, the commit with the record read back, the walk
  } cases[] = {
      {"Хлеб", -1, 2}, // the last Сыр: the new one comes just after it
      {"Хлеб", 0, 2},  // the first Хлеб: the new Сыр comes just before it
      {"Apple", 0, 3},
  };
  int kolvo = kRecords;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.standOn) + " moved by " + std::to_string(c.move));
    int found = 0;
    int64_t moved = 0;
    ASSERT_EQ(api.cursor_locate(cursor, 0, c.standOn, DBE_LOCATE_EXACT, &found), DBE_OK);
    ASSERT_TRUE(found);
    ASSERT_EQ(api.cursor_move(cursor, c.move, &moved), DBE_OK);
    ASSERT_EQ(number(cursor), plainNumber(value(cursor, 2)));
    fill(cursor, record, {"Сыр", "n", std::to_string(++kolvo), "1"});
    const unsigned long long before = dbe_postgresql_round_trips();
    ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK);
    EXPECT_LE(dbe_postgresql_round_trips() - before, c.most);
    EXPECT_EQ(number(cursor), plainNumber(std::to_string(kolvo)));
    EXPECT_EQ(count(cursor), plainCount());
    EXPECT_LE(roundTripsToGoTo(cursor, plainCount() / 2), 2u) << "the sketch kept, exact";
    EXPECT_EQ(value(cursor, 2), plainRecord(plainCount() / 2));
  }
}

INSTANTIATE_TEST_SUITE_P(, SketchOnServer, ::testing::Values(std::string("postgresql")), driverName);
