// The grid's text drawing from cached glyphs: where the ink lands for each
// alignment, clipping to the cell, a character the font lacks, and a change
// of font, checked on real pixels.
#include "ui/GlyphCache.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
// The columns and rows that hold ink, as a rectangle; empty without ink.
QRect inked(const QImage &image) {
  QRect ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128)
        ink |= QRect(x, y, 1, 1);
  return ink;
}

QFont cellFont(int pixels) {
  QFont font("DejaVu Sans Condensed");
  font.setPixelSize(pixels);
  return font;
}
} // namespace

class GlyphCacheTest : public testing::Test {
protected:
  // Draws texts into a white image, each in its area, and flushes.
  QImage draw(const std::vector<std::tuple<QRect, QString, Qt::Alignment>> &texts, int pixels = 11) {
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    cache.setFont(cellFont(pixels));
    for (const auto &[area, text, alignment] : texts)
      cache.draw(painter, area, text, alignment);
    cache.flush(painter);
    return image;
  }
  TGlyphCache cache;
};

TEST_F(GlyphCacheTest, TextsLandWhereTheirAlignmentPutsThem) {
  const QRect area(20, 5, 150, 16);
  struct Case {
    Qt::Alignment alignment;
    const char *text;
  } cases[] = {{Qt::AlignLeft, "Молоко 12"}, {Qt::AlignRight, "1 234,50 ₽"}, {Qt::AlignHCenter, "Apple"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const QRect ink = inked(draw({{area, QString::fromUtf8(c.text), c.alignment}}));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(area.contains(ink));
    if (c.alignment & Qt::AlignLeft) {
      EXPECT_LE(ink.left() - area.left(), 2);
    } else if (c.alignment & Qt::AlignRight) {
      EXPECT_LE(area.right() - ink.right(), 2);
    } else {
      EXPECT_LE(std::abs((ink.left() - area.left()) - (area.right() - ink.right())), 2);
    }
    EXPECT_LE(std::abs(ink.center().y() - area.center().y()), 3) << "centred in the row";
  }
}

TEST_F(GlyphCacheTest, ATextWiderThanItsCellIsCutAtTheCell) {
  const QRect narrow(10, 5, 30, 16), next(60, 5, 100, 16);
  const QImage image = draw({{narrow, "Сметана фермерская 20%", Qt::AlignLeft}, {next, "", Qt::AlignLeft}});
  const QRect ink = inked(image);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_TRUE(narrow.contains(ink)) << "nothing drawn past the cell";
  EXPECT_GE(ink.right(), narrow.right() - 2) << "the cell is filled to its end";
}

TEST_F(GlyphCacheTest, ACharacterTheFontLacksIsStillDrawn) {
  // DejaVu has no CJK glyphs: another font supplies them, or the missing-glyph box shows.
  const QRect area(10, 5, 150, 16);
  EXPECT_FALSE(inked(draw({{area, QString::fromUtf8("茶"), Qt::AlignLeft}})).isEmpty());
  // Texts gathered before and after it keep their own places.
  const QImage both = draw({{QRect(10, 5, 40, 16), "AB", Qt::AlignLeft},
                            {QRect(60, 5, 40, 16), QString::fromUtf8("茶"), Qt::AlignLeft},
                            {QRect(110, 5, 40, 16), "CD", Qt::AlignLeft}});
  EXPECT_FALSE(inked(both.copy(10, 0, 40, 40)).isEmpty());
  EXPECT_FALSE(inked(both.copy(110, 0, 40, 40)).isEmpty());
}

TEST_F(GlyphCacheTest, AnotherFontIsMeasuredAnew) {
  const QRect area(10, 2, 180, 36);
  const QRect small = inked(draw({{area, "Zucker", Qt::AlignLeft}}, 11));
  const QRect large = inked(draw({{area, "Zucker", Qt::AlignLeft}}, 22));
  EXPECT_GT(large.width(), small.width() * 3 / 2);
  EXPECT_GT(large.height(), small.height() * 3 / 2);
}
