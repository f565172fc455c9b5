// The window of records around the current one, on a server: the rows
// beside a record come in the round trip that reads it, on the side the
// window will ask for, also the first time it asks for that side.
#include "tests/engine/support/StorageFixture.h"

#include <functional>

namespace {
class WindowOnServer : public StorageFixture {
protected:
  static constexpr int kRecords = 100;
  static constexpr int kWindow = 10;

  void SetUp() override {
    StorageFixture::SetUp();
    if (IsSkipped())
      return;
    create("NALICH", "Naim VARCHAR(20), Kolvo INTEGER", {"Naim:Naim"});
    server->exec("INSERT INTO \"NALICH\" (\"Naim\", \"Kolvo\") SELECT 'Товар ' || lpad(n::text, 3, '0'), n "
                 "FROM generate_series(1, " +
                 std::to_string(kRecords) + ") n");
  }

  static unsigned long long roundTripsOf(const std::function<void()> &call) {
    const unsigned long long before = dbe_postgresql_round_trips();
    call();
    return dbe_postgresql_round_trips() - before;
  }

  // The Kolvo of each record of a window on one side of the current record, nearest first.
  std::vector<std::string> window(dbe_cursor *cursor, int direction) {
    std::vector<dbe_record *> page;
    for (int i = 0; i < kWindow; ++i)
      page.push_back(newRecord(cursor));
    int fetched = 0;
    EXPECT_EQ(api.cursor_fetch(cursor, direction, kWindow, page.data(), &fetched), DBE_OK);
    std::vector<std::string> kolvo;
    for (int i = 0; i < fetched; ++i) {
      dbe_value v{};
      api.record_get(page[i], 1, &v);
      kolvo.push_back(std::to_string(v.integer));
    }
    return kolvo;
  }
};
} // namespace

// A grid at the first record reads only the rows after it; at the last
// record, only the rows before it: the jump to the end reads them along.
TEST_P(WindowOnServer, AJumpToTheEndReadsTheWindowBeforeItAlongTheFirstTime) {
  dbe_cursor *cursor = open("NALICH", DBE_OPEN_READ_WRITE, "Naim");
  ASSERT_EQ(window(cursor, 1).size(), size_t{kWindow});
  std::vector<std::string> before;
  EXPECT_EQ(roundTripsOf([&] {
              int found = 0;
              ASSERT_EQ(api.cursor_last(cursor, &found), DBE_OK);
              before = window(cursor, -1);
            }),
            1u);
  std::vector<std::string> expected;
  for (int kolvo = kRecords - 1; kolvo > kRecords - 1 - kWindow; --kolvo)
    expected.push_back(std::to_string(kolvo));
  EXPECT_EQ(before, expected);
}

INSTANTIATE_TEST_SUITE_P(, WindowOnServer, ::testing::Values(std::string("postgresql")), driverName);
