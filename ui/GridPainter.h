#pragma once
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;

// The glyph an indicator cell shows for the current record.
enum class TGridIndicator { None, Browse, Edit, Insert };

// Draws the pieces of a data grid in the palette's colours: the fixed cells
// (title row, indicator column) in the button face, data cells in the base
// colour, the current cell in the highlight while the grid has the focus.
class TGridPainter {
public:
  TGridPainter(QPainter &painter, const QPalette &palette) : painter_(painter), palette_(palette) {}

  void title(const QRect &cell, const QString &caption);
  void indicator(const QRect &cell, TGridIndicator glyph);
  void cell(const QRect &cell, const QString &text, Qt::Alignment alignment, bool highlighted);
  // The one-pixel lines right of and below a cell.
  void lines(const QRect &cell);
  // A marker for where a dragged column would land.
  void dropMark(int x, int top, int bottom);

private:
  void glyph(const QRect &cell, TGridIndicator glyph);
  void text(const QRect &cell, const QString &text, Qt::Alignment alignment);
  QPainter &painter_;
  const QPalette &palette_;
};
