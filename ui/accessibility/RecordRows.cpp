/*
 * Works out where a data set's window stands in its table, and turns table rows back into window
 * rows.
 */
#include "ui/accessibility/RecordRows.h"

#include "data/DataSet.h"

#include <algorithm>
#include <climits>
#include <exception>

TRecordRows TRecordRows::of(TDataSet &ds) {
  TRecordRows rows{0, ds.windowCount()};
  try {
    const TDataSet::TPosition at = ds.state() == TDataSetState::Insert ? ds.insertPosition() : ds.position();
    const std::int64_t number = at.recNo, total = at.recordCount;
    // Record numbers count from 1 and window rows from 0: record 41 at window row 3 puts the
    // window's start at 41 - 1 - 3 = 37.
    const std::int64_t first = number - 1 - ds.currentRow();
    if (number > 0 && total >= 0 && first >= 0 && first + rows.count <= INT_MAX) {
      rows.first = static_cast<int>(first);
      // The count covers the window even where the total falls short of it.
      rows.count = static_cast<int>(std::min<std::int64_t>(std::max(total, first + rows.count), INT_MAX));
    }
  } catch (const std::exception &) {
    // The engine cannot say where the window stands: its records are numbered from the first held.
  }
  return rows;
}

int TRecordRows::windowRow(const TDataSet &ds, int row) const {
  const int w = row - first;
  return w >= 0 && w < ds.windowCount() ? w : -1;
}
