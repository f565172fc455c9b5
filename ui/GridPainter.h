#pragma once
#include <QList>
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;
class TGlyphCache;

// The glyph an indicator cell shows for the current record.
enum class TGridIndicator { None, Browse, Edit, Insert };

// Draws the pieces of a data grid in the palette's colours: the fixed cells
// (title row, indicator column) in the button face, data cells in the base
// colour, the current cell in the highlight while the grid has the focus.
// The data cells' background is the caller's: it fills the whole area in
// the base colour first. Texts are drawn from the grid's glyph cache.
class TGridPainter {
public:
  TGridPainter(QPainter &painter, const QPalette &palette, TGlyphCache &glyphs)
      : painter_(painter), palette_(palette), glyphs_(glyphs) {}

  void title(const QRect &cell, const QString &caption);
  // The indicator cells of rows data rows from the top one, the glyph in
  // the marked row (-1: none).
  void indicators(const QRect &top, int rows, int markedRow, TGridIndicator glyph);
  // A data cell without its lines, which cellLines draws for all at once.
  void cell(const QRect &cell, const QString &text, Qt::Alignment alignment, bool highlighted);
  // The one-pixel lines right of and below every cell of a block of data
  // cells, from its top-left cell to its bottom-right one.
  void cellLines(const QRect &topLeft, const QRect &bottomRight, const QList<int> &columnRights);
  // The one-pixel lines right of and below a cell.
  void lines(const QRect &cell);
  // Draws the texts of the cells so far; before the clip changes.
  void flush();
  // A marker for where a dragged column would land.
  void dropMark(int x, int top, int bottom);

private:
  void glyph(const QRect &cell, TGridIndicator glyph);
  void text(const QRect &cell, const QString &text, Qt::Alignment alignment);
  QPainter &painter_;
  const QPalette &palette_;
  TGlyphCache &glyphs_;
};
