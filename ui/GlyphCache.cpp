/*
 * Places text glyph by glyph and draws it by one of three routes. layOut leaves glyph indexes,
 * positions and total width in shared members, which draw uses at once. Text that fits joins a
 * batch, wider text is drawn immediately under a clip, and text that layOut refuses goes to the
 * painter. Call flush before setFont takes a different font, since batched indexes mean glyphs of
 * the old one.
 */
#include "ui/GlyphCache.h"

#include <QGlyphRun>
#include <QPainter>

#include <cmath>

void TGlyphCache::setFont(const QFont &font) {
  // known_ lets the first call through even if the font equals a default QFont.
  if (known_ && font == font_)
    return;
  font_ = font;
  raw_ = QRawFont::fromFont(font);
  glyphs_.clear();
  known_ = true;
}

bool TGlyphCache::layOut(const QString &text) {
  indexes_.resize(text.size());
  positions_.resize(text.size());
  qreal x = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    // A surrogate is half a character, and the cache is keyed by single 16-bit units.
    if (ch.isSurrogate())
      return false;
    auto found = glyphs_.constFind(ch.unicode());
    if (found == glyphs_.constEnd()) {
      Glyph glyph;
      int count = 1;
      // Glyph index 0 is the font's mark for a missing character.
      if (!raw_.glyphIndexesForChars(&ch, 1, &glyph.index, &count) || count != 1 || glyph.index == 0)
        return false;
      QPointF advance;
      if (!raw_.advancesForGlyphIndexes(&glyph.index, &advance, 1))
        return false;
      glyph.advance = advance.x();
      found = glyphs_.insert(ch.unicode(), glyph);
    }
    indexes_[i] = found->index;
    positions_[i] = QPointF(x, 0);
    x += found->advance;
  }
  width_ = x;
  return true;
}

void TGlyphCache::draw(QPainter &painter, const QRect &area, const QString &text, Qt::Alignment alignment) {
  if (text.isEmpty())
    return;
  if (!raw_.isValid() || !layOut(text)) {
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawText(area, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine), text);
    painter.restore();
    return;
  }
  qreal x = area.left();
  // QRect::right() would be one pixel short, so the edge is left plus width.
  if (alignment & Qt::AlignRight)
    x = area.left() + area.width() - width_;
  else if (alignment & Qt::AlignHCenter)
    x = area.left() + (area.width() - width_) / 2;
  const qreal lineHeight = raw_.ascent() + raw_.descent();
  // With height 20, ascent 12 and descent 4, the baseline lies 2 + 12 = 14 below the top.
  const qreal baseline = area.top() + (area.height() - lineHeight) / 2 + raw_.ascent();
  const QPointF origin(std::round(x), std::round(baseline));
  if (width_ <= area.width()) {
    const QColor color = painter.pen().color();
    // A batch has one colour, so a new colour first draws what was gathered in the old one.
    if (!batchIndexes_.isEmpty() && color != batchColor_)
      flush(painter);
    batchColor_ = color;
    batchIndexes_ += indexes_;
    for (const QPointF &at : positions_)
      batchPositions_.append(at + origin);
    return;
  }
  QGlyphRun run;
  run.setRawFont(raw_);
  run.setGlyphIndexes(indexes_);
  run.setPositions(positions_);
  painter.save();
  painter.setClipRect(area, Qt::IntersectClip);
  painter.drawGlyphRun(origin, run);
  painter.restore();
}

void TGlyphCache::flush(QPainter &painter) {
  if (batchIndexes_.isEmpty())
    return;
  QGlyphRun run;
  run.setRawFont(raw_);
  run.setGlyphIndexes(batchIndexes_);
  run.setPositions(batchPositions_);
  const QPen pen = painter.pen();
  painter.setPen(batchColor_);
  painter.drawGlyphRun(QPointF(0, 0), run);
  painter.setPen(pen);
  batchIndexes_.clear();
  batchPositions_.clear();
}
