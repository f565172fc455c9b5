// Record numbers on a server table large enough for the position sketch,
// which is built there on a connection of its own: after every step the
// cursor's count, number and going to a number agree with what the server
// itself counts, while this cursor inserts, changes and deletes records and
// another workstation (a connection of its own) writes between two reads.
// Kolvo is each record's own identity.
#include "tests/engine/support/StorageFixture.h"

#include <chrono>
#include <functional>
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
  count(cursor); // starts the sketch
  // The sketch is built on another thread, slowly on a busy machine: it is
  // ready when going to a far number takes few round trips.
  auto roundTripsToGoTo = [&](int64_t n) {
    const unsigned long long before = dbe_postgresql_round_trips();
    int found = 0;
    EXPECT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
    return dbe_postgresql_round_trips() - before;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (roundTripsToGoTo(kRecords / 2 + 11) > 4u && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

INSTANTIATE_TEST_SUITE_P(, SketchOnServer, ::testing::Values(std::string("postgresql")), driverName);

// Where the cursor stands, asked right after a move or a jump, is answered
// by the change counter read with their own statements; asked again, it is
// looked at again. A jump after another workstation's change counts it.
TEST_P(SketchOnServer, ThePositionRightAfterAMoveCostsNoRoundTripOfItsOwn) {
  dbe_cursor *cursor = open("NALICH", DBE_OPEN_READ_WRITE, "Naim");
  ASSERT_EQ(count(cursor), kRecords);
  using Position = std::pair<int64_t, int64_t>;
  auto position = [&] {
    Position at;
    EXPECT_EQ(api.cursor_position(cursor, &at.first, &at.second), DBE_OK);
    return at;
  };
  auto roundTripsOf = [](const std::function<void()> &call) {
    const unsigned long long before = dbe_postgresql_round_trips();
    call();
    return dbe_postgresql_round_trips() - before;
  };
  int64_t moved = 0;
  int found = 0;
  ASSERT_EQ(api.cursor_first(cursor, &found), DBE_OK);
  struct Case {
    const char *what;
    std::function<void()> move;
    int64_t number;
  } cases[] = {
      {"a move", [&] { ASSERT_EQ(api.cursor_move(cursor, 5, &moved), DBE_OK); }, 6},
      {"a jump to a number", [&] { ASSERT_EQ(api.cursor_goto_number(cursor, 40, &found), DBE_OK); }, 40},
      {"the last record", [&] { ASSERT_EQ(api.cursor_last(cursor, &found), DBE_OK); }, kRecords},
      {"the first record", [&] { ASSERT_EQ(api.cursor_first(cursor, &found), DBE_OK); }, 1},
  };
  for (const Case &c : cases) {
    c.move();
    Position at;
    EXPECT_EQ(roundTripsOf([&] { at = position(); }), 0u) << c.what;
    EXPECT_EQ(at, Position(c.number, kRecords)) << c.what;
    EXPECT_EQ(roundTripsOf([&] { position(); }), 1u) << c.what << ", asked again";
  }
  server->exec("DELETE FROM \"NALICH\" WHERE \"Kolvo\" = " + plainRecord(1));
  ASSERT_EQ(api.cursor_goto_number(cursor, 40, &found), DBE_OK);
  EXPECT_EQ(position(), Position(40, kRecords - 1));
  EXPECT_EQ(value(cursor, 2), plainRecord(40));
}
