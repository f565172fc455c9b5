/*
 * Computes pixel positions from a fixed row height and one cached list of column edges. The list
 * is filled on first use, so a column change after that shows only in a new layout. The sideways
 * offset is subtracted when an edge is read and is not part of the cached values.
 */
#include "ui/GridLayout.h"

#include "data/Field.h"
#include "ui/GridColumns.h"

#include <algorithm>

namespace {
constexpr int kCellMargin = 4;    // text margins of a cell, both sides together
constexpr int kUnboundWidth = 64; // a column with no field
constexpr int kResizeGrip = 2;
} // namespace

int TGridLayout::visibleRows() const {
  return std::max(1, (viewport_.height() - titleHeight()) / rowHeight());
}

const std::vector<int> &TGridLayout::lefts() const {
  if (lefts_.empty()) {
    lefts_.reserve(columns_.count() + 1);
    // Set widths of 50 and 30 give the edges 12, 63 and 94: the indicator takes 11 + 1 pixels,
    // each column its width + 1. One edge is stored even without columns, so an empty list means
    // not yet measured.
    int x = indicatorWidth();
    lefts_.push_back(x);
    for (int c = 0; c < columns_.count(); ++c) {
      x += measuredWidth(c) + kLine;
      lefts_.push_back(x);
    }
  }
  return lefts_;
}

int TGridLayout::columnWidth(int c) const {
  const std::vector<int> &at = lefts();
  return at.at(c + 1) - at.at(c) - kLine;
}

int TGridLayout::measuredWidth(int c) const {
  const TGridColumn &column = columns_.at(c);
  // Zero counts as a set width; only a negative one asks for measuring.
  if (column.width >= 0)
    return column.width;
  if (!column.field)
    return kUnboundWidth;
  const int data = column.field->displayWidth() * metrics_.horizontalAdvance(QLatin1Char('0')) + kCellMargin;
  const int title = metrics_.horizontalAdvance(QString::fromStdString(column.caption())) + kCellMargin;
  return std::max(data, title);
}

int TGridLayout::columnLeft(int c) const {
  const std::vector<int> &at = lefts();
  return at[std::clamp(c, 0, static_cast<int>(at.size()) - 1)] - hOffset_;
}

int TGridLayout::totalWidth() const { return columnLeft(columns_.count()) + hOffset_; }

QRect TGridLayout::cellRect(int row, int c) const {
  const int top = row < 0 ? 0 : titleHeight() + row * rowHeight();
  return QRect(columnLeft(c), top, columnWidth(c), rowHeight() - kLine);
}

QRect TGridLayout::indicatorRect(int row) const {
  const int top = row < 0 ? 0 : titleHeight() + row * rowHeight();
  return QRect(0, top, kIndicatorWidth, rowHeight() - kLine);
}

int TGridLayout::rowAt(int y, int rowsShown) const {
  if (y < titleHeight())
    return -1;
  const int row = (y - titleHeight()) / rowHeight();
  // Row 0 can be hit even when no records are shown.
  return row < std::max(1, rowsShown) ? row : -2;
}

int TGridLayout::columnAt(int x) const {
  // Tested first, because columns scrolled left lie beneath the indicator.
  if (x < indicatorWidth())
    return -1;
  for (int c = 0; c < columns_.count(); ++c)
    if (x < columnLeft(c) + columnWidth(c) + kLine)
      return c;
  return -2;
}

int TGridLayout::boundaryAt(int x) const {
  for (int c = 0; c < columns_.count(); ++c) {
    const int right = columnLeft(c) + columnWidth(c);
    // Grips of narrow neighbours overlap; the leftmost column wins.
    if (x >= right - kResizeGrip && x <= right + kResizeGrip)
      return c;
  }
  return -1;
}
