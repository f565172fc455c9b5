#pragma once
#include <QColor>
#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QVector>

class QPainter;

// Draws single-line texts of one font from glyphs looked up and measured
// once per character, so that painting many cells lays out no text; texts
// that fit their area are gathered and drawn together by flush, in the pen
// they were given in. A text with a character the font itself lacks (which
// another font would supply) is drawn through the painter's own text layout.
class TGlyphCache {
public:
  // Forgets what was measured when the font differs from the last one.
  void setFont(const QFont &font);
  // The text in area, vertically centred, aligned left, right or centred,
  // clipped to area; in the painter's pen.
  void draw(QPainter &painter, const QRect &area, const QString &text, Qt::Alignment alignment);
  // Draws the texts gathered so far; before the painter's clip changes.
  void flush(QPainter &painter);

private:
  struct Glyph {
    quint32 index = 0;
    qreal advance = 0;
  };
  // Fills indexes_ and advances_ for text; false when a character is missing.
  bool layOut(const QString &text);

  QFont font_;
  QRawFont raw_;
  bool known_ = false;
  QHash<char16_t, Glyph> glyphs_;
  QVector<quint32> indexes_;
  QVector<QPointF> positions_;
  qreal width_ = 0;
  // Texts gathered for flush, and their colour.
  QVector<quint32> batchIndexes_;
  QVector<QPointF> batchPositions_;
  QColor batchColor_;
};
