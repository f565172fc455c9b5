/*
 * Keeps a run of records around a source's position in memory and moves it along with that
 * position. refill reads the run anew; scroll is called after the position has moved, reuses the
 * rows it can and falls back on refill where it cannot. The operations change rows_ and
 * currentRow_ together, so that the index keeps pointing to the current record or to a new blank
 * one.
 */
#include "data/RecordWindow.h"

#include <algorithm>
#include <iterator>

void TRecordWindow::clear() {
  rows_.clear();
  currentRow_ = 0;
}

void TRecordWindow::refill(int row, int size) {
  clear();
  TRecord current;
  if (!source_.readCurrent(current))
    return;
  // Needs a size of at least 1, since clamp is undefined when its upper bound lies below 0.
  row = std::clamp(row, 0, size - 1);
  std::vector<TRecord> before = row > 0 ? source_.fetchBeside(-1, row) : std::vector<TRecord>{};
  const int afterWanted = size - 1 - static_cast<int>(before.size());
  std::vector<TRecord> after = afterWanted > 0 ? source_.fetchBeside(1, afterWanted) : std::vector<TRecord>{};
  // Near the end of the data, records before it fill the window instead.
  const int missing = size - 1 - static_cast<int>(before.size() + after.size());
  // Asks again only if the first fetch came back full; otherwise nothing more lies before. With
  // size 5, row 2 and one record after, three records are fetched before and the current one ends
  // up in row 3.
  if (missing > 0 && static_cast<int>(before.size()) == row)
    before = source_.fetchBeside(-1, size - 1 - static_cast<int>(after.size()));
  rows_.reserve(size);
  // fetchBeside gives the nearest record first, so those before are turned round into data order.
  rows_.insert(rows_.end(), std::make_move_iterator(before.rbegin()), std::make_move_iterator(before.rend()));
  rows_.push_back(std::move(current));
  rows_.insert(rows_.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
  currentRow_ = static_cast<int>(before.size());
}

bool TRecordWindow::scroll(std::int64_t passed, int size) {
  const std::int64_t row = currentRow_ + passed;
  const auto rows = static_cast<std::int64_t>(rows_.size());
  if (row >= 0 && row < rows) {
    // The record reached is read again: when another program changed or
    // removed records in between, the window shows what is there now.
    TRecord current;
    const bool found = source_.readCurrent(current);
    currentRow_ = static_cast<int>(row);
    if (!found || current != rows_[currentRow_]) {
      refill(currentRow_, size);
      return false;
    }
    return true;
  }
  // Records that scroll in: the current one and those passed on the way to it.
  const std::int64_t incoming = row < 0 ? -row : row - rows + 1;
  if (incoming >= rows || rows != size) {
    refill(row < 0 ? 0 : size - 1, size);
    return true;
  }
  TRecord current;
  if (!source_.readCurrent(current)) {
    refill(0, size);
    return true;
  }
  const int direction = row < 0 ? 1 : -1; // towards the rows kept
  std::vector<TRecord> between =
      incoming > 1 ? source_.fetchBeside(direction, static_cast<int>(incoming - 1)) : std::vector<TRecord>{};
  if (static_cast<std::int64_t>(between.size()) != incoming - 1) {
    refill(row < 0 ? 0 : size - 1, size);
    return true;
  }
  if (row < 0) {
    rows_.erase(rows_.end() - incoming, rows_.end());
    rows_.insert(rows_.begin(), std::make_move_iterator(between.rbegin()),
                 std::make_move_iterator(between.rend()));
    rows_.insert(rows_.begin(), std::move(current));
    currentRow_ = 0;
  } else {
    rows_.erase(rows_.begin(), rows_.begin() + incoming);
    rows_.insert(rows_.end(), std::make_move_iterator(between.rbegin()),
                 std::make_move_iterator(between.rend()));
    rows_.push_back(std::move(current));
    currentRow_ = static_cast<int>(rows_.size()) - 1;
  }
  return true;
}

void TRecordWindow::insertBlank(TRecord blank, int size) {
  // currentRow_ keeps its value and so now points to the blank record.
  rows_.insert(rows_.begin() + currentRow_, std::move(blank));
  if (static_cast<int>(rows_.size()) > size)
    rows_.pop_back();
}

void TRecordWindow::appendBlank(TRecord blank) {
  rows_.push_back(std::move(blank));
  currentRow_ = static_cast<int>(rows_.size()) - 1;
}

void TRecordWindow::shrink(int size) {
  while (static_cast<int>(rows_.size()) > size) {
    // Rows go from the bottom until the current one is last, then from the top: 5 rows with
    // current 3 and size 3 lose one at each end, and current becomes 2.
    if (currentRow_ < static_cast<int>(rows_.size()) - 1) {
      rows_.pop_back();
    } else {
      rows_.erase(rows_.begin());
      --currentRow_;
    }
  }
}
