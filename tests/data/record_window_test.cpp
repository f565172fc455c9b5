// The record window on its own, over records held in a plain vector.
#include "data/RecordWindow.h"

#include <gtest/gtest.h>

namespace {

// Records 0, 1, 2, ... (one whole-number column), a position, and a count of
// the records read, so that a test sees what the window asked for.
class VectorRecords : public TRecordSource {
public:
  explicit VectorRecords(int count) {
    for (int i = 0; i < count; ++i)
      records.push_back({std::int64_t{i}});
  }
  bool readCurrent(TRecord &record) override {
    if (position < 0 || position >= static_cast<int>(records.size()))
      return false;
    ++read;
    record = records[position];
    return true;
  }
  std::vector<TRecord> fetchBeside(int direction, int count) override {
    std::vector<TRecord> out;
    for (int i = position + direction; i >= 0 && i < static_cast<int>(records.size()) && count > 0;
         i += direction, --count)
      out.push_back(records[i]);
    read += static_cast<int>(out.size());
    return out;
  }

  std::vector<TRecord> records;
  int position = 0;
  int read = 0;
};

// The window's records as numbers, and where the current one stands.
std::vector<std::int64_t> numbers(const TRecordWindow &window) {
  std::vector<std::int64_t> out;
  for (int i = 0; i < window.count(); ++i)
    out.push_back(std::get<std::int64_t>(window.row(i).at(0)));
  return out;
}

TEST(RecordWindow, IsReadAroundThePositionAndFilledFromTheOtherSideAtTheEnds) {
  struct Case {
    int records, position, row, size;
    std::vector<std::int64_t> expected;
    int currentRow;
  } cases[] = {
      {10, 5, 2, 5, {3, 4, 5, 6, 7}, 2},
      {10, 1, 3, 5, {0, 1, 2, 3, 4}, 1}, // fewer records before it
      {10, 9, 0, 5, {5, 6, 7, 8, 9}, 4}, // fewer after it
      {10, 8, 4, 5, {4, 5, 6, 7, 8}, 4},
      {3, 1, 2, 5, {0, 1, 2}, 1}, // fewer records than rows
      {1, 0, 0, 1, {0}, 0},
      {10, 5, 9, 5, {1, 2, 3, 4, 5}, 4}, // a row beyond the size stands at the last
      {0, 0, 0, 5, {}, 0},
  };
  for (const Case &c : cases) {
    VectorRecords source(c.records);
    source.position = c.position;
    TRecordWindow window(source);
    window.refill(c.row, c.size);
    EXPECT_EQ(numbers(window), c.expected) << c.records << " records at " << c.position;
    EXPECT_EQ(window.currentRow(), c.currentRow) << c.records << " records at " << c.position;
  }
}

// Each move reads the record reached and those that scroll in, nothing more,
// and the window is the one a fresh read at that place gives.
TEST(RecordWindow, ScrollingReadsOnlyTheRecordsThatComeIntoView) {
  struct Move {
    int passed;
    std::vector<std::int64_t> expected;
    int currentRow;
    int read;
  } moves[] = {
      {1, {0, 1, 2, 3, 4}, 1, 1}, // within the window: the record reached, read again
      {3, {0, 1, 2, 3, 4}, 4, 1},  {1, {1, 2, 3, 4, 5}, 4, 1}, // one row in at the bottom
      {3, {4, 5, 6, 7, 8}, 4, 3},  // three in: the record reached and the two passed
      {-6, {2, 3, 4, 5, 6}, 0, 2}, // up past the top: the record reached and the one passed
      {-2, {0, 1, 2, 3, 4}, 0, 2}, {12, {8, 9, 10, 11, 12}, 4, 5}, // further than a window: read anew
  };
  VectorRecords source(20);
  TRecordWindow window(source);
  window.refill(0, 5);
  for (const Move &m : moves) {
    source.position += m.passed;
    source.read = 0;
    EXPECT_TRUE(window.scroll(m.passed, 5)) << m.passed;
    EXPECT_EQ(numbers(window), m.expected) << "after " << m.passed;
    EXPECT_EQ(window.currentRow(), m.currentRow) << "after " << m.passed;
    EXPECT_EQ(source.read, m.read) << "after " << m.passed;
  }
}

TEST(RecordWindow, ARecordChangedByAnotherProgramMeanwhileMakesItReadAnew) {
  VectorRecords source(10);
  TRecordWindow window(source);
  window.refill(0, 5);
  source.records.erase(source.records.begin() + 1); // another program removed record 1
  source.position = 2;
  EXPECT_FALSE(window.scroll(2, 5));
  EXPECT_EQ(numbers(window), (std::vector<std::int64_t>{0, 2, 3, 4, 5}));
  EXPECT_EQ(window.currentRow(), 2);
}

TEST(RecordWindow, ABlankRecordTakesTheCurrentRowOrComesAfterTheLast) {
  VectorRecords source(10);
  source.position = 2;
  TRecordWindow window(source);
  window.refill(2, 4); // 0 1 [2] 3
  window.insertBlank({std::int64_t{-1}}, 4);
  EXPECT_EQ(numbers(window), (std::vector<std::int64_t>{0, 1, -1, 2}));
  EXPECT_EQ(window.currentRow(), 2);
  window.shrink(2); // the current row stays
  EXPECT_EQ(numbers(window), (std::vector<std::int64_t>{1, -1}));
  EXPECT_EQ(window.currentRow(), 1);

  window.refill(1, 3);
  window.appendBlank({std::int64_t{-2}});
  EXPECT_EQ(numbers(window), (std::vector<std::int64_t>{1, 2, 3, -2}));
  EXPECT_EQ(window.currentRow(), 3);
}

} // namespace
