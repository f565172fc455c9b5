// What one action needs of two tables of a server database travels in one
// round trip: a lookup's locate with the move of the records it follows, an
// edit's lock with the search it follows, an edit lock's release with the
// re-read. As fresh as a read of its own: another program's change made
// before the action is seen.
#include "tests/engine/support/OtherProgram.h"
#include "tests/engine/support/StorageFixture.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {
class FollowOnServer : public StorageFixture {
protected:
  void SetUp() override {
    StorageFixture::SetUp();
    if (IsSkipped())
      return;
    // Each product's stock records: "Б" has two, then "В" one, "Г" one.
    create("NAIM", "Name VARCHAR(30) NOT NULL PRIMARY KEY, Kolvo INTEGER");
    create("NALICH", "Naim VARCHAR(20), Model VARCHAR(20)", {"Naim:Naim"});
    products = open("NAIM");
    insert(products, {{"А", "1"}, {"Б", "2"}, {"В", "3"}, {"Г", "4"}});
    stock = open("NALICH", DBE_OPEN_READ_WRITE, "Naim");
    insert(stock, {{"Б", "б1"}, {"Б", "б2"}, {"В", "в1"}, {"Г", "г1"}});
    ASSERT_EQ(api.cursor_follow(stock, 0, products, 0), DBE_OK);
    stockRecord = newRecord(stock);
    // The windows of both grids, as the window asks for them.
    first(stock);
    window(stock);
    first(products);
    window(products);
  }

  void first(dbe_cursor *cursor) {
    int found = 0;
    ASSERT_EQ(api.cursor_first(cursor, &found), DBE_OK);
  }
  void window(dbe_cursor *cursor) {
    std::vector<dbe_record *> page;
    for (int i = 0; i < 3; ++i)
      page.push_back(newRecord(cursor));
    int fetched = 0;
    ASSERT_EQ(api.cursor_fetch(cursor, 1, 3, page.data(), &fetched), DBE_OK);
  }
  void move(int64_t n) {
    int64_t moved = 0;
    ASSERT_EQ(api.cursor_move(stock, n, &moved), DBE_OK);
    ASSERT_EQ(moved, n);
  }
  // The lookup box's locate of the stock record's product.
  void locateProduct() {
    int found = 0;
    ASSERT_EQ(api.cursor_locate(products, 0, value(stock, 0).c_str(), DBE_LOCATE_EXACT, &found), DBE_OK);
    ASSERT_EQ(found, 1);
  }
  static unsigned long long roundTripsOf(const std::function<void()> &call) {
    const unsigned long long before = dbe_postgresql_round_trips();
    call();
    return dbe_postgresql_round_trips() - before;
  }
  // What another program gets when it asks for the lock of a stock record.
  // The program is gone when this returns, and its server session too, which
  // ends a moment after it: a lock it took is free for the next action.
  std::string anotherProgramsLock(int number) {
    std::string got;
    {
      OtherProgram holder("lock_holder", {target(), "NALICH", "Naim", std::to_string(number)});
      got = holder.readLine().substr(0, 6);
    }
    const std::string sessions = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                 "AND application_name LIKE 'lock\\_holder@%'";
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         server->scalar(sessions) != "0" && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return got;
  }

  dbe_cursor *products = nullptr, *stock = nullptr;
  dbe_record *stockRecord = nullptr;
};
} // namespace

// Onto another product, back, and on: each move and its locate
// in one round trip, the product's number and window as a locate of its
// own gives them.
TEST_P(FollowOnServer, AMoveAndTheLocateOfItsProductAreOneRoundTrip) {
  for (int64_t step : {2, -1, 1, 1, -1}) {
    SCOPED_TRACE(step);
    EXPECT_EQ(roundTripsOf([&] {
                move(step);
                locateProduct();
              }),
              1u);
    EXPECT_EQ(value(products, 0), value(stock, 0));
    int64_t number = 0, count = 0;
    ASSERT_EQ(api.cursor_position(products, &number, &count), DBE_OK);
    EXPECT_EQ(number, value(stock, 0) == "Б" ? 2 : value(stock, 0) == "В" ? 3 : 4);
    EXPECT_EQ(count, 4);
  }
}

// The products' sketch finished between the move and its locate: the
// locate still takes what the move brought along.
TEST_P(FollowOnServer, ASketchFinishedBetweenTheMoveAndItsLocateLeavesOneRoundTrip) {
  int64_t number = 0, count = 0;
  ASSERT_EQ(api.cursor_position(products, &number, &count), DBE_OK); // asks for the sketch
  EXPECT_EQ(roundTripsOf([&] {
              move(2);
              std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the sketch is built meanwhile
              locateProduct();
            }),
            1u);
  EXPECT_EQ(value(products, 0), "В");
  ASSERT_EQ(api.cursor_position(products, &number, &count), DBE_OK);
  EXPECT_EQ(number, 3);
}

// A jump to a record number whose record is not known before it: the
// follower reads the products between the position sketch's samples around
// the number along with the jump, and finds the jump's product among them.
TEST_P(FollowOnServer, AJumpToARecordNumberAndTheLocateOfItsProductAreOneRoundTrip) {
  server->exec("INSERT INTO \"NAIM\" (\"Name\", \"Kolvo\") SELECT 'Д' || lpad(n::text, 4, '0'), n "
               "FROM generate_series(1, 300) n");
  server->exec(
      "INSERT INTO \"NALICH\" (\"Naim\", \"Model\") SELECT 'Д' || lpad((n % 300 + 1)::text, 4, '0'), "
      "'м' || n FROM generate_series(1, 1000) n");
  int64_t count = 0;
  ASSERT_EQ(api.cursor_count(products, &count), DBE_OK); // the changes seen, the sketches asked for
  ASSERT_EQ(api.cursor_count(stock, &count), DBE_OK);
  auto jump = [&](int64_t number) {
    int found = 0;
    ASSERT_EQ(api.cursor_goto_number(stock, number, &found), DBE_OK);
    ASSERT_EQ(found, 1);
    locateProduct();
  };
  // The sketches are built on threads of their own: until then a jump counts.
  unsigned long long trips = 0;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < deadline;) {
    jump(10);
    trips = roundTripsOf([&] { jump(600); });
    if (trips == 1)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(trips, 1u);
  EXPECT_EQ(value(products, 0), value(stock, 0));
  int64_t number = 0;
  ASSERT_EQ(api.cursor_position(products, &number, &count), DBE_OK);
  EXPECT_EQ(number, 4 + std::stoi(value(stock, 0).substr(2))); // "Д" comes after "А" to "Г"
}

// Another program's change of the product, made after both windows were
// read, is in what the move brings along.
TEST_P(FollowOnServer, TheProductReadAlongIsAsFreshAsTheMove) {
  move(3); // onto "Г"
  locateProduct();
  ASSERT_EQ(OtherProgram::run("table_writer", {target(), "NAIM", "modify", "77"}), 0); // "А"
  move(-3); // back onto "Б", whose neighbours "А" holds
  int found = 0;
  ASSERT_EQ(api.cursor_locate(products, 0, "Б", DBE_LOCATE_EXACT, &found), DBE_OK);
  dbe_record *before = newRecord(products);
  int fetched = 0;
  ASSERT_EQ(api.cursor_fetch(products, -1, 1, &before, &fetched), DBE_OK);
  ASSERT_EQ(fetched, 1);
  EXPECT_EQ(text(products, before), "А|77");
}

// A follower whose read fails (its table is gone) takes nothing from the move.
TEST_P(FollowOnServer, AFollowerThatCannotReadLeavesTheMoveAlone) {
  server->exec("ALTER TABLE \"NAIM\" RENAME TO \"NAIM2\"");
  move(2);
  EXPECT_EQ(value(stock, 0), "В");
  move(1);
  EXPECT_EQ(value(stock, 0), "Г");
}

// The search and the edit's lock in one round trip, the lock then taken
// without one; a lock taken so but not claimed is another program's once
// let go, and one let go before it travelled is never taken.
TEST_P(FollowOnServer, AnEditsLockTravelsWithTheSearchItFollows) {
  EXPECT_EQ(roundTripsOf([&] {
              ASSERT_EQ(api.cursor_lock_along(stock), DBE_OK);
              int found = 0;
              ASSERT_EQ(api.cursor_locate(products, 0, "в", DBE_LOCATE_PREFIX_NOCASE, &found), DBE_OK);
              ASSERT_EQ(api.cursor_lock(stock, stockRecord), DBE_OK);
            }),
            1u);
  EXPECT_EQ(text(stock, stockRecord), "Б|б1");
  EXPECT_EQ(anotherProgramsLock(1), "failed");
  ASSERT_EQ(api.cursor_unlock(stock), DBE_OK);
  EXPECT_EQ(anotherProgramsLock(1), "locked");

  ASSERT_EQ(api.cursor_lock_along(stock), DBE_OK);
  int found = 0;
  ASSERT_EQ(api.cursor_locate(products, 0, "я", DBE_LOCATE_PREFIX_NOCASE, &found), DBE_OK);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(api.cursor_unlock(stock), DBE_OK);
  EXPECT_EQ(anotherProgramsLock(1), "locked");

  // Let go before any round trip took it along: never taken.
  ASSERT_EQ(api.cursor_lock_along(stock), DBE_OK);
  ASSERT_EQ(api.cursor_unlock(stock), DBE_OK);
  ASSERT_EQ(api.cursor_locate(products, 0, "в", DBE_LOCATE_PREFIX_NOCASE, &found), DBE_OK);
  EXPECT_EQ(anotherProgramsLock(1), "locked");
}

// A search that finds nothing takes no lock along: the record is another
// program's right after the miss, and letting the edit go costs no trip.
TEST_P(FollowOnServer, ASearchThatFindsNothingTakesNoLockAlong) {
  EXPECT_EQ(roundTripsOf([&] {
              ASSERT_EQ(api.cursor_lock_along(stock), DBE_OK);
              int found = 1;
              ASSERT_EQ(api.cursor_locate(products, 0, "я", DBE_LOCATE_PREFIX_NOCASE, &found), DBE_OK);
              EXPECT_EQ(found, 0);
            }),
            1u);
  EXPECT_EQ(anotherProgramsLock(1), "locked");
  EXPECT_EQ(roundTripsOf([&] { ASSERT_EQ(api.cursor_unlock(stock), DBE_OK); }), 0u);
  // Found in the other letter case: the lock still travels with the search.
  EXPECT_EQ(roundTripsOf([&] {
              ASSERT_EQ(api.cursor_lock_along(stock), DBE_OK);
              int found = 0;
              ASSERT_EQ(api.cursor_locate(products, 0, "б", DBE_LOCATE_PREFIX_NOCASE, &found), DBE_OK);
              EXPECT_EQ(found, 1);
              ASSERT_EQ(api.cursor_lock(stock, stockRecord), DBE_OK);
            }),
            1u);
  EXPECT_EQ(anotherProgramsLock(1), "failed");
}

// Cancelling an edit: the lock's release and the re-read in one round trip,
// the lock free for another program at once.
TEST_P(FollowOnServer, AnEditEndsWithItsReleaseAndReReadInOneRoundTrip) {
  ASSERT_EQ(api.cursor_lock(stock, stockRecord), DBE_OK);
  EXPECT_EQ(anotherProgramsLock(1), "failed");
  EXPECT_EQ(roundTripsOf([&] {
              int found = 0;
              ASSERT_EQ(api.cursor_unlock_to_record(stock, stockRecord, &found), DBE_OK);
              EXPECT_EQ(found, 1);
            }),
            1u);
  EXPECT_EQ(anotherProgramsLock(1), "locked");
}

INSTANTIATE_TEST_SUITE_P(, FollowOnServer, ::testing::Values(std::string("postgresql")), driverName);
