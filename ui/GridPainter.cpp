#include "ui/GridPainter.h"

#include <QPainter>
#include <QPolygon>

namespace {
constexpr int kTextMargin = 2;
}

void TGridPainter::title(const QRect &cell, const QString &caption) {
  painter_.fillRect(cell, palette_.color(QPalette::Button));
  painter_.setPen(palette_.color(QPalette::ButtonText));
  text(cell, caption, Qt::AlignLeft);
  lines(cell);
}

void TGridPainter::indicator(const QRect &cell, TGridIndicator kind) {
  painter_.fillRect(cell, palette_.color(QPalette::Button));
  glyph(cell, kind);
  lines(cell);
}

void TGridPainter::cell(const QRect &cell, const QString &value, Qt::Alignment alignment, bool highlighted) {
  painter_.fillRect(cell, palette_.color(highlighted ? QPalette::Highlight : QPalette::Base));
  painter_.setPen(palette_.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
  text(cell, value, alignment);
  if (highlighted) {
    // A dotted focus frame inside the cell.
    QPen pen(palette_.color(QPalette::HighlightedText), 1, Qt::DotLine);
    painter_.setPen(pen);
    painter_.drawRect(cell.adjusted(0, 0, -1, -1));
  }
  lines(cell);
}

void TGridPainter::lines(const QRect &cell) {
  painter_.setPen(palette_.color(QPalette::Mid));
  painter_.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + 1);
  painter_.drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
}

void TGridPainter::dropMark(int x, int top, int bottom) {
  painter_.fillRect(QRect(x - 1, top, 3, bottom - top + 1), palette_.color(QPalette::Highlight));
}

void TGridPainter::glyph(const QRect &cell, TGridIndicator kind) {
  const QPoint c = cell.center();
  painter_.setPen(Qt::black);
  painter_.setBrush(Qt::black);
  switch (kind) {
  case TGridIndicator::None:
    break;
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
  painter_.setBrush(Qt::NoBrush);
}

void TGridPainter::text(const QRect &cell, const QString &value, Qt::Alignment alignment) {
  const QRect area = cell.adjusted(kTextMargin, 0, -kTextMargin, 0);
  painter_.save();
  painter_.setClipRect(area);
  painter_.drawText(area, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine), value);
  painter_.restore();
}
