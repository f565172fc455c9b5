/*
 * Translates between record numbers and scroll bar values without keeping state: one function sets
 * up the bar, the other turns a slider action into a move for the caller to carry out.
 */
#include "ui/GridScrollBar.h"

#include <algorithm>

TRecordBar recordBar(std::int64_t recordCount, int visibleRows, std::int64_t recNo) {
  TRecordBar bar;
  // A negative count hides the bar too.
  bar.shown = recordCount >= 2;
  if (!bar.shown)
    return bar;
  bar.maximum = static_cast<int>(std::min<std::int64_t>(recordCount, INT32_MAX));
  bar.pageStep = visibleRows;
  if (recNo > 0)
    bar.value = static_cast<int>(std::min<std::int64_t>(recNo, INT32_MAX));
  return bar;
}

TRecordBarMove recordBarMove(QAbstractSlider::SliderAction action, int thumb, bool thumbHeld, TGridRows rows,
                             std::int64_t recordCount) {
  switch (action) {
  // With current row 3 of 10 shown, the arrows give -4 and +7, landing just above row 0 or just
  // below row 9.
  case QAbstractSlider::SliderSingleStepSub: return {TRecordBarMove::By, -(rows.current + 1)};
  case QAbstractSlider::SliderSingleStepAdd: return {TRecordBarMove::By, rows.shown - rows.current};
  case QAbstractSlider::SliderPageStepSub: return {TRecordBarMove::By, -rows.visible};
  case QAbstractSlider::SliderPageStepAdd: return {TRecordBarMove::By, rows.visible};
  case QAbstractSlider::SliderToMinimum: return {TRecordBarMove::First};
  case QAbstractSlider::SliderToMaximum: return {TRecordBarMove::Last};
  case QAbstractSlider::SliderMove:
    // Dragging moves nothing until the thumb is released.
    if (thumbHeld)
      return {};
    if (thumb <= 1)
      return {TRecordBarMove::First};
    // A negative count skips this test, leaving the number to decide.
    if (recordCount >= 0 && thumb >= recordCount)
      return {TRecordBarMove::Last};
    return {TRecordBarMove::ToNumber, thumb};
  default: return {};
  }
}
