// What a grid shows: its columns, its record window and its vertical scroll bar.
#include "tests/ui/DBGridHost.h"

#include "data/DataLink.h"
#include "data/Field.h"

#include <QFontInfo>
#include <QFontMetrics>

using ViewTest = DBGridHost;

TEST_F(ViewTest, StoredColumnsBindByNameAndKeepTheirTitles) {
  openProducts({"('Молоко', 1)", "('Хлеб', 2)"});
  ASSERT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(grid->columnTitle(0), "Наименование");
  EXPECT_EQ(grid->columnTitle(1), "Номер склада");
  EXPECT_EQ(grid->columnField(0), table->fieldByName("Naim"));
  EXPECT_EQ(grid->columnField(1), table->fieldByName("NSklad"));
  EXPECT_EQ(grid->currentColumn(), 0);
}

TEST_F(ViewTest, AStoredColumnNamingNoFieldIsEmptyAndNoTabStop) {
  db.createProducts();
  db.addProducts({"('Молоко', 1)", "('Хлеб', 2)"});
  openTable("NAIM.db", "", 121);
  grid->addColumn("Naim", "Наименование");
  grid->addColumn("Nothing", "Нет");
  table->open();
  show();
  EXPECT_EQ(grid->columnField(1), nullptr);
  EXPECT_EQ(grid->columnTitle(1), "Нет");
  EXPECT_EQ(grid->columnWidth(1), 64);
  // Tab skips the unbound column and goes to the next record's name.
  key(Qt::Key_Tab);
  EXPECT_EQ(grid->currentColumn(), 0);
  EXPECT_EQ(current("Naim"), "Хлеб");
}

TEST_F(ViewTest, WithoutStoredColumnsOneColumnPerVisibleFieldInFieldOrder) {
  openStock({"('Молоко', 'М1', 5, 10.5)"});
  ASSERT_EQ(grid->columnCount(), 4);
  const char *names[] = {"Naim", "Model", "Kolvo", "Zena"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(grid->columnFieldName(c), names[c]);
    EXPECT_EQ(grid->columnTitle(c), table->field(c)->displayLabel());
  }
  table->close();
  EXPECT_EQ(grid->columnCount(), 0);
  table->open();
  EXPECT_EQ(grid->columnCount(), 4);
}

// A column is as wide as its field's display width in "0"s (20 for the
// name, 10 for a number), or as its title when that is longer, plus a margin
// of 4 pixels.
TEST_F(ViewTest, DefaultWidthsAreTheDisplayWidthOrTheLongerTitle) {
  openProducts({"('Молоко', 1)"});
  const QFontMetrics fm = grid->fontMetrics();
  const int zero = fm.horizontalAdvance(QLatin1Char('0'));
  const int nameTitle = fm.horizontalAdvance(QStringLiteral("Наименование"));
  const int numberTitle = fm.horizontalAdvance(QStringLiteral("Номер склада"));
  // Both rules are seen only where the name's title is the narrower and the
  // number's the wider, as in the window's font.
  if (nameTitle >= 20 * zero || numberTitle <= 10 * zero)
    GTEST_SKIP() << "the installed font " << QFontInfo(grid->font()).family().toStdString()
                 << " makes the titles " << nameTitle << " and " << numberTitle << " pixels wide, beside "
                 << 20 * zero << " and " << 10 * zero << " for the display widths";
  EXPECT_EQ(grid->columnWidth(0), 20 * zero + 4);
  EXPECT_EQ(grid->columnWidth(1), numberTitle + 4);
}

TEST_F(ViewTest, HoldsOnlyTheRecordsOfItsVisibleRows) {
  std::vector<std::string> rows;
  for (int i = 0; i < 200; ++i)
    rows.push_back("('Товар" + std::to_string(1000 + i) + "', " + std::to_string(i) + ")");
  openProducts(rows);
  const int visible = grid->visibleRowCount();
  EXPECT_GE(visible, 3);
  EXPECT_EQ(table->windowCount(), visible);
  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(current("Naim"), "Товар1199");
  EXPECT_EQ(table->windowCount(), visible);
  EXPECT_EQ(table->currentRow(), visible - 1);
  // A taller grid asks for a larger window.
  grid->resize(grid->width(), grid->height() + 3 * (grid->cellRect(1, 0).top() - grid->cellRect(0, 0).top()));
  EXPECT_EQ(grid->visibleRowCount(), visible + 3);
  EXPECT_EQ(table->windowCount(), visible + 3);
}

TEST_F(ViewTest, VerticalBarShownFromTwoRecordsWithThumbAtTheRecordNumber) {
  openStock({"('Молоко', 'М1', 5, 10.5)"});
  EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
  db.addStock({"('Хлеб', 'Х1', 2, 3)"});
  table->close();
  table->open();
  QScrollBar *bar = grid->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  const int visible = grid->visibleRowCount();
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum() + bar->pageStep() - 1, 2 + visible - 1); // the last page ends past it
  EXPECT_EQ(bar->pageStep(), visible);
  EXPECT_EQ(bar->value(), 1);
  key(Qt::Key_Down);
  EXPECT_EQ(bar->value(), 2);
  EXPECT_EQ(bar->value(), bar->maximum()); // the thumb is at the bottom on the last record
}

TEST_F(ViewTest, EmptyTableShowsOneEmptyRowAndNoBar) {
  openProducts({});
  EXPECT_EQ(table->windowCount(), 0);
  EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
  // Drawing the empty row must not read a record.
  grid->viewport()->repaint();
  EXPECT_TRUE(errors.empty());
}

TEST_F(ViewTest, TheHorizontalBarScrollsColumnsOnlyWhenTheyDoNotFit) {
  openStock({"('Молоко', 'М1', 5, 10.5)"});
  grid->resize(300, grid->height());
  QCoreApplication::processEvents(); // the scroll area shows and hides its bars by a queued call
  QScrollBar *bar = grid->horizontalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  key(Qt::Key_End);
  EXPECT_GT(bar->value(), 0);
  EXPECT_LE(grid->cellRect(0, 3).right(), grid->viewport()->width());
  EXPECT_EQ(current("Naim"), "Молоко");
  key(Qt::Key_Home);
  EXPECT_EQ(bar->value(), 0);
  grid->resize(2000, grid->height());
  QCoreApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(ViewTest, AWindowLargerThanTheGridShowsTheRowsAroundTheCurrentRecord) {
  openProducts(products(30));
  TDataLink list; // another control of the same data source that wants more rows, like a drop-down list
  list.setDataSource(&source);
  list.setWindowSize(grid->visibleRowCount() + 6);
  const int visible = grid->visibleRowCount();
  ASSERT_GT(table->windowCount(), visible);
  key(Qt::Key_End, Qt::ControlModifier);
  clickCell(0, 0); // the top row shown
  EXPECT_EQ(current("Naim"), "P" + std::to_string(129 - (visible - 1)));
  key(Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < visible; ++i)
    key(Qt::Key_Down);
  clickCell(visible - 1, 0); // the current record is in the bottom row shown
  EXPECT_EQ(current("Naim"), "P" + std::to_string(100 + visible));
  clickCell(0, 0);
  EXPECT_EQ(current("Naim"), "P101");
}

TEST_F(ViewTest, TheThumbStaysWhileARecordIsInserted) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)", "('Вишня', 3)"});
  key(Qt::Key_Down);
  key(Qt::Key_Insert);
  ASSERT_EQ(table->state(), TDataSetState::Insert);
  EXPECT_EQ(grid->verticalScrollBar()->value(), 2);
}

TEST_F(ViewTest, TheIndicatorMarksOnlyTheCurrentRowWithItsStatesGlyph) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  auto picture = [this](int row) { return grid->viewport()->grab(grid->indicatorRect(row)).toImage(); };
  auto marked = [](const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == Qt::black)
          return true;
    return false;
  };
  const QImage browse = picture(0);
  EXPECT_FALSE(marked(picture(1)));
  type("Д");
  const QImage edit = picture(0);
  key(Qt::Key_Escape);
  key(Qt::Key_Escape);
  key(Qt::Key_End, Qt::ControlModifier);
  key(Qt::Key_Down);
  ASSERT_EQ(table->currentRow(), 2);
  const QImage insert = picture(2);
  EXPECT_FALSE(marked(picture(0)));
  EXPECT_FALSE(marked(picture(1)));
  for (const QImage *glyph : {&browse, &edit, &insert})
    EXPECT_TRUE(marked(*glyph));
  EXPECT_NE(browse, edit);
  EXPECT_NE(browse, insert);
  EXPECT_NE(edit, insert);
}

TEST_F(ViewTest, TheCurrentCellIsHighlightedOnlyWhileTheGridHasTheFocus) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  auto colourAt = [this](int row, int column) {
    // Clear of the focus frame, at the side of the cell its text does not start from.
    const QRect cell = grid->cellRect(row, column);
    const bool rightAligned = grid->columnField(column)->alignment() == TAlignment::Right;
    const QPoint inside(rightAligned ? cell.left() + 3 : cell.right() - 3, cell.center().y());
    return grid->viewport()->grab().toImage().pixelColor(inside);
  };
  const QColor highlight = grid->palette().color(QPalette::Highlight);
  const QColor base = grid->palette().color(QPalette::Base);
  ASSERT_NE(highlight, base);
  EXPECT_EQ(colourAt(0, 0), highlight);
  EXPECT_EQ(colourAt(0, 1), base);
  EXPECT_EQ(colourAt(1, 0), base);
  other->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(colourAt(0, 0), base);
}
