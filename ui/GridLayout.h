#pragma once
#include <QFontMetrics>
#include <QRect>
#include <QSize>

#include <vector>

class TGridColumns;

// Where the parts of a grid lie on its viewport: the title row and the data
// rows, one line of text high; the indicator column; the columns, from their
// set widths or their fields' display widths, scrolled sideways by hOffset.
// Rows count from 0 for the first data row shown; -1 is the title row.
// The column widths are measured once, when first asked for, and kept for
// the life of the layout (a paint asks for every cell's place).
class TGridLayout {
public:
  TGridLayout(const TGridColumns &columns, const QFontMetrics &metrics, QSize viewport, int hOffset)
      : columns_(columns), metrics_(metrics), viewport_(viewport), hOffset_(hOffset),
        rowHeight_(metrics.height() + 3 + kLine) {}

  int rowHeight() const { return rowHeight_; }
  int titleHeight() const { return rowHeight(); }
  int indicatorWidth() const { return kIndicatorWidth + kLine; }
  // Data rows that fit, at least one.
  int visibleRows() const;
  int columnWidth(int column) const;
  int columnLeft(int column) const;
  // All columns side by side, unscrolled, with the indicator.
  int totalWidth() const;
  QRect cellRect(int row, int column) const;
  QRect indicatorRect(int row) const;
  // The data row under y: -1 in the title row, -2 below the rows shown.
  int rowAt(int y, int rowsShown) const;
  // The column under x: -1 in the indicator, -2 right of the last column.
  int columnAt(int x) const;
  // The column whose right boundary is under x (a few pixels either side), or -1.
  int boundaryAt(int x) const;

  static constexpr int kIndicatorWidth = 11;
  static constexpr int kLine = 1;

private:
  // The left edge of each column, unscrolled, and one past the last.
  const std::vector<int> &lefts() const;
  int measuredWidth(int column) const;

  const TGridColumns &columns_;
  QFontMetrics metrics_;
  QSize viewport_;
  int hOffset_;
  int rowHeight_;
  mutable std::vector<int> lefts_;
};
