// The vertical bar of a grid stands for record numbers.
#include "ui/GridScrollBar.h"

#include <gtest/gtest.h>

namespace {

// recordBar turns a record count, the number of visible rows and the current record number into
// the bar's range and thumb, and recordBarMove turns a slider action back into a move of the
// current record. Two records already show the bar, even when both fit in five rows. Counts and
// numbers beyond a 32-bit int are cut to INT32_MAX, and an unknown number (-1) gives the value 0,
// below the minimum of 1.
TEST(RecordBar, SpansTheRecordNumbersFromTwoRecordsOn) {
  struct Case {
    std::int64_t count;
    int rows;
    std::int64_t recNo;
    TRecordBar expected;
  } cases[] = {
      {0, 5, -1, {false, 1, 1, 1, 0}},
      {1, 5, 1, {false, 1, 1, 1, 0}},
      {2, 5, 2, {true, 1, 2, 5, 2}},
      {30, 5, 17, {true, 1, 30, 5, 17}},
      {30, 5, -1, {true, 1, 30, 5, 0}}, // number unknown: the thumb stays
      {5000000000LL, 5, 4000000000LL, {true, 1, INT32_MAX, 5, INT32_MAX}},
  };
  for (const Case &c : cases) {
    const TRecordBar bar = recordBar(c.count, c.rows, c.recNo);
    EXPECT_EQ(bar.shown, c.expected.shown) << c.count;
    // For a hidden bar the other numbers carry no meaning and are not compared.
    if (!bar.shown)
      continue;
    EXPECT_EQ(bar.minimum, c.expected.minimum) << c.count;
    EXPECT_EQ(bar.maximum, c.expected.maximum) << c.count;
    EXPECT_EQ(bar.pageStep, c.expected.pageStep) << c.count;
    EXPECT_EQ(bar.value, c.expected.value) << c.count;
  }
}

TEST(RecordBar, ActionsMoveTheCurrentRecord) {
  using A = QAbstractSlider;
  using M = TRecordBarMove;
  // The current row's index is 2, counted from 0. A step up therefore moves by -(2 + 1) = -3 and a
  // step down by 5 - 2 = 3, while a page moves by the five rows.
  const TGridRows rows{2, 5, 5}; // current in the third of five rows shown
  struct Case {
    A::SliderAction action;
    int thumb;
    bool held;
    std::int64_t count;
    M expected;
  } cases[] = {
      {A::SliderSingleStepSub, 0, false, 30, {M::By, -3}}, // one row above the first shown
      {A::SliderSingleStepAdd, 0, false, 30, {M::By, 3}},  // one row below the last shown
      {A::SliderPageStepSub, 0, false, 30, {M::By, -5}},
      {A::SliderPageStepAdd, 0, false, 30, {M::By, 5}},
      {A::SliderToMinimum, 0, false, 30, {M::First}},
      {A::SliderToMaximum, 0, false, 30, {M::Last}},
      {A::SliderMove, 12, true, 30, {M::None}}, // still dragged
      {A::SliderMove, 12, false, 30, {M::ToNumber, 12}},
      {A::SliderMove, 1, false, 30, {M::First}},
      {A::SliderMove, 30, false, 30, {M::Last}},
      {A::SliderMove, 30, false, -1, {M::ToNumber, 30}}, // count unknown
      {A::SliderNoAction, 0, false, 30, {M::None}},
  };
  for (const Case &c : cases) {
    const M move = recordBarMove(c.action, c.thumb, c.held, rows, c.count);
    EXPECT_EQ(move.kind, c.expected.kind) << c.action << " at " << c.thumb;
    // The amount is compared for First, Last and None too, where the expected value is the default
    // of the field left out.
    EXPECT_EQ(move.amount, c.expected.amount) << c.action << " at " << c.thumb;
  }
}

} // namespace
