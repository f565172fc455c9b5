/*
 * Paints grid cells given as rectangles that leave out their separator lines, which go one pixel
 * outside the right and bottom edges. Backgrounds and lines are painted at once, while texts go
 * through the shared glyph cache and need a flush once their cells are done. The methods share the
 * painter's pen and brush, so what one leaves set affects the next.
 */
#include "ui/GridPainter.h"

#include "ui/GlyphCache.h"

#include <QPainter>
#include <QPolygon>
#include <QVarLengthArray>

namespace {
constexpr int kTextMargin = 2;
}

void TGridPainter::title(const QRect &cell, const QString &caption) {
  painter_.fillRect(cell, palette_.color(QPalette::Button));
  painter_.setPen(palette_.color(QPalette::ButtonText));
  text(cell, caption, Qt::AlignLeft);
  lines(cell);
}

void TGridPainter::indicators(const QRect &top, int rows, int markedRow, TGridIndicator kind) {
  // Rows repeat every cell height plus one line. For height 19 and three rows the step is 20 and
  // the block 59 high, the last line falling just below it.
  const int step = top.height() + 1;
  const QRect block(top.left(), top.top(), top.width(), rows * step - 1);
  painter_.fillRect(block, palette_.color(QPalette::Button));
  // A marked row outside the block, such as -1, leaves every indicator cell without a glyph.
  if (markedRow >= 0 && markedRow < rows)
    glyph(top.translated(0, markedRow * step), kind);
  cellLines(top, block, {top.right()});
}

void TGridPainter::cell(const QRect &cell, const QString &value, Qt::Alignment alignment, bool highlighted) {
  if (highlighted)
    painter_.fillRect(cell, palette_.color(QPalette::Highlight));
  const QColor &pen = palette_.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
  // Neighbouring cells of one colour share the pen already set.
  if (painter_.pen().color() != pen)
    painter_.setPen(pen);
  text(cell, value, alignment);
  if (highlighted) {
    // A dotted focus frame inside the cell.
    QPen pen(palette_.color(QPalette::HighlightedText), 1, Qt::DotLine);
    painter_.setPen(pen);
    // A one-pixel outline covers one pixel more than its rectangle's width and height, so
    // shrinking by one keeps the frame off the separator lines.
    painter_.drawRect(cell.adjusted(0, 0, -1, -1));
  }
}

void TGridPainter::cellLines(const QRect &topLeft, const QRect &bottomRight, const QList<int> &columnRights) {
  QVarLengthArray<QLine, 64> all;
  const int bottom = bottomRight.bottom() + 1, right = bottomRight.right() + 1;
  for (int x : columnRights)
    all.append(QLine(x + 1, topLeft.top(), x + 1, bottom));
  // Needs rows of equal height. With the top cell at 0 and height 19, y runs 18, 38, 58 and the
  // lines fall at 19, 39, 59.
  for (int y = topLeft.bottom(); y < bottom; y += topLeft.height() + 1)
    all.append(QLine(topLeft.left(), y + 1, right, y + 1));
  // Kept and put back at the end, so drawing the lines does not disturb the pen colour that cell()
  // compares against.
  const QPen pen = painter_.pen();
  painter_.setPen(palette_.color(QPalette::Mid));
  painter_.drawLines(all.data(), static_cast<int>(all.size()));
  painter_.setPen(pen);
}

void TGridPainter::lines(const QRect &cell) {
  painter_.setPen(palette_.color(QPalette::Mid));
  painter_.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + 1);
  painter_.drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
}

void TGridPainter::flush() { glyphs_.flush(painter_); }

void TGridPainter::dropMark(int x, int top, int bottom) {
  // Three pixels wide, centred on x, with both top and bottom included.
  painter_.fillRect(QRect(x - 1, top, 3, bottom - top + 1), palette_.color(QPalette::Highlight));
}

void TGridPainter::glyph(const QRect &cell, TGridIndicator kind) {
  const QPoint c = cell.center();
  painter_.setPen(Qt::black);
  painter_.setBrush(Qt::black);
  switch (kind) {
  case TGridIndicator::None: break;
  case TGridIndicator::Browse:
    painter_.drawPolygon(
        QPolygon({QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)}));
    break;
  case TGridIndicator::Edit:
    painter_.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
    painter_.drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
    painter_.drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
    break;
  case TGridIndicator::Insert:
    painter_.drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
    painter_.drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
    painter_.drawLine(c.x() - 2, c.y() - 2, c.x() + 2, c.y() + 2);
    painter_.drawLine(c.x() - 2, c.y() + 2, c.x() + 2, c.y() - 2);
    break;
  }
  // A black brush left set would fill the cell when the focus frame is next drawn with drawRect.
  painter_.setBrush(Qt::NoBrush);
}

void TGridPainter::text(const QRect &cell, const QString &value, Qt::Alignment alignment) {
  glyphs_.draw(painter_, cell.adjusted(kTextMargin, 0, -kTextMargin, 0), value, alignment);
}
