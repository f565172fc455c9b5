// Record numbers on a server table large enough for the position sketch,
// which is built there on a connection of its own: after every step the
// cursor's count, number and going to a number agree with what the server
// itself counts, while this cursor inserts, changes and deletes records,
// locates and reads records again (their numbers counted along with the
// jump), and another workstation (a connection of its own) writes between
// two reads. Kolvo is each record's own identity.
#include "tests/engine/support/StorageFixture.h"
#include "tests/support/ServerRole.h"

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

  // Asks for windows of records, so that jumps read their neighbours (and count) along.
  void wantWindows(dbe_cursor *cursor) {
    std::vector<dbe_record *> page{newRecord(cursor), newRecord(cursor), newRecord(cursor)};
    int fetched = 0;
    ASSERT_EQ(api.cursor_fetch(cursor, 1, 3, page.data(), &fetched), DBE_OK);
    ASSERT_EQ(api.cursor_fetch(cursor, -1, 3, page.data(), &fetched), DBE_OK);
  }
  // The round trips of an action and of the record number asked after it.
  unsigned long long roundTripsWithNumber(dbe_cursor *cursor, const std::function<void()> &action,
                                          int64_t &numberAfter) {
    const unsigned long long before = dbe_postgresql_round_trips();
    action();
    numberAfter = number(cursor);
    return dbe_postgresql_round_trips() - before;
  }
  // The sketch is built on another thread, slowly on a busy machine: it is
  // ready when the number after an action comes with the action.
  void waitForTheSketch(dbe_cursor *cursor, const std::function<void()> &action) {
    count(cursor); // starts it
    int64_t numberAfter = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (roundTripsWithNumber(cursor, action, numberAfter) > 1 &&
           std::chrono::steady_clock::now() < deadline)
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
  wantWindows(cursor);
  count(cursor); // starts the sketch
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int step = 0; step < 120; ++step) {
    std::string did;
    switch (pick(8)) {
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
    case 4: { // a locate, exact or by a prefix in another letter case
      const std::string &name = names[pick(names.size())];
      const bool exact = pick(2) == 0;
      const std::string text =
          exact ? name : name.substr(0, 2 * (1 + pick(2))); // one or two letters, Cyrillic
      int found = 0;
      ASSERT_EQ(api.cursor_locate(cursor, 0, text.c_str(),
                                  exact ? DBE_LOCATE_EXACT : DBE_LOCATE_PREFIX_NOCASE, &found),
                DBE_OK);
      did = std::string(exact ? "locate " : "locate prefix ") + text + (found ? "" : " (none)");
      break;
    }
    case 5: { // the record read again
      ASSERT_EQ(api.cursor_read(cursor, record), DBE_OK);
      int found = 0;
      ASSERT_EQ(api.cursor_goto_record(cursor, record, &found), DBE_OK);
      did = found ? "read again" : "read again, gone";
      break;
    }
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

// Once the sketch is built, the record number of a jump is counted along
// with the jump, from the sample before the place sought: asking it costs no
// round trip of its own, and it is the server's own count.
TEST_P(SketchOnServer, TheNumberAfterAJumpComesWithTheJump) {
  dbe_cursor *cursor = open("NALICH", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *record = newRecord(cursor);
  wantWindows(cursor);
  int found = 0;
  int64_t numberAfter = 0;
  auto locate = [&](const char *text, dbe_locate_mode mode) {
    return [=, this, &found] { ASSERT_EQ(api.cursor_locate(cursor, 0, text, mode, &found), DBE_OK); };
  };
  waitForTheSketch(cursor, locate("Батон", DBE_LOCATE_EXACT));
  auto atNumber = [&](int64_t n) {
    return [=, this, &found] {
      ASSERT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
      ASSERT_EQ(api.cursor_read(cursor, record), DBE_OK);
    };
  };
  auto readAgain = [&] { ASSERT_EQ(api.cursor_goto_record(cursor, record, &found), DBE_OK); };
  auto insert = [&](const char *naim) {
    return [=, this, &found] {
      fill(cursor, record, {naim, "новая", std::to_string(kRecords + 1), "1"});
      ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK);
      found = 1;
    };
  };
  struct Case {
    const char *action;
    std::function<void()> setup, act;
    unsigned long long roundTrips;
  } cases[] = {
      {"locate exact", [] {}, locate("Молоко", DBE_LOCATE_EXACT), 1},
      {"locate exact, the first name after the blanks", [] {}, locate("Apple", DBE_LOCATE_EXACT), 1},
      {"type-ahead of one letter", [] {}, locate("х", DBE_LOCATE_PREFIX_NOCASE), 1},
      {"a prefix in other letter case", [] {}, locate("мОЛ", DBE_LOCATE_PREFIX_NOCASE), 1},
      {"read again", atNumber(kRecords / 2), readAgain, 1},
      {"read again, a record the sketch samples", atNumber(257), readAgain, 1}, // every 256th
      {"read again, the last record", atNumber(kRecords), readAgain, 1},
      {"an own insert", [] {}, insert("Сыр"), 2}, // the write, then the read with its commit
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    c.setup();
    EXPECT_EQ(roundTripsWithNumber(cursor, c.act, numberAfter), c.roundTrips);
    ASSERT_TRUE(found);
    EXPECT_EQ(numberAfter, plainNumber(value(cursor, 2)));
  }
}

// Where the storage orders the key otherwise than the engine compares its
// values (decimal numbers, which the engine keeps as text), the sample
// counted from may stand after the place: the count does not find it, and
// the number is walked to as before, still the server's own count.
TEST_P(SketchOnServer, ANumberCountedFromAWrongSampleIsWalkedToInstead) {
  create("SUMMY", "Summa DECIMAL(10,2), Kolvo INTEGER", {"Summa:Summa"});
  server->exec("INSERT INTO \"SUMMY\" (\"Summa\", \"Kolvo\") SELECT n, n FROM generate_series(1, " +
               std::to_string(kRecords) + ") n");
  dbe_cursor *cursor = open("SUMMY", DBE_OPEN_READ_WRITE, "Summa");
  dbe_record *record = newRecord(cursor);
  wantWindows(cursor);
  int found = 0;
  auto readAgain = [&] { ASSERT_EQ(api.cursor_goto_record(cursor, record, &found), DBE_OK); };
  auto readAgainAt = [&](int64_t n) {
    ASSERT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
    ASSERT_EQ(api.cursor_read(cursor, record), DBE_OK);
    readAgain();
  };
  // The last record's text sorts after the last sample's too.
  readAgainAt(kRecords);
  waitForTheSketch(cursor, readAgain);
  // By their texts 30.00 sorts after most samples (1025.00 to 2817.00), 999.00 after all of them.
  for (int64_t n : {30, 999, 1000, 2000, 256, 257, kRecords}) {
    SCOPED_TRACE("the record " + std::to_string(n));
    readAgainAt(n);
    ASSERT_TRUE(found);
    EXPECT_EQ(value(cursor, 1), std::to_string(n));
    EXPECT_EQ(number(cursor), n) << "Kolvo is the number here";
  }
}

// A workstation whose short connection for the position sketch the server
// refuses (it takes no more connections of the role) works as well, quietly:
// each number is counted by the server, in the round trips of counting.
TEST_P(SketchOnServer, ARefusedConnectionForTheSketchLeavesTheNumbersCounted) {
  ServerRole limited(*server, "limited");
  server->exec("GRANT USAGE ON SCHEMA " + server->name() + " TO " + limited.name() +
               "; GRANT SELECT ON \"NALICH\" TO " + limited.name() + "; ALTER ROLE " + limited.name() +
               " CONNECTION LIMIT 1");
  api.database_close(database);
  database = nullptr;
  ASSERT_EQ(api.database_open(engine, limited.uri().c_str(), &database), DBE_OK);
  dbe_cursor *cursor = open("NALICH", DBE_OPEN_READ_ONLY, "Naim");
  EXPECT_EQ(count(cursor), kRecords); // asks for the sketch
  for (int64_t n : {kRecords / 2, kRecords - 7, 1, kRecords / 3 + 5, kRecords / 2 + 300}) {
    SCOPED_TRACE("go to " + std::to_string(n));
    const unsigned long long before = dbe_postgresql_round_trips();
    int found = 0;
    ASSERT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
    ASSERT_TRUE(found);
    EXPECT_EQ(number(cursor), n);
    // The walk and the count of the records before the place, as without a sketch.
    EXPECT_EQ(dbe_postgresql_round_trips() - before, 2u);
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
