// The mouse on a grid: cells, indicator, titles, the wheel and the vertical scroll bar.
#include "tests/ui/DBGridHost.h"

#include "data/Field.h"

#include <QWheelEvent>

using MouseTest = DBGridHost;

namespace {
// Presses at one point of the title row, drags and releases at another.
void dragTitle(TDBGrid *grid, QPoint from, QPoint to) {
  // Mouse events go to the viewport, the widget that shows the cells of a scroll area. The points
  // are in its coordinates, as cellRect() returns them.
  QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(grid->viewport(), to);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, to);
}
} // namespace

TEST_F(MouseTest, ClickingACellMovesThereAndASecondClickOpensTheEditor) {
  openProducts(products(4));
  clickCell(2, 1);
  EXPECT_EQ(current("Naim"), "P102");
  EXPECT_EQ(grid->currentColumn(), 1);
  EXPECT_FALSE(grid->editorOpen());
  // A right click on the current cell must not open the editor, though a left click on the same
  // spot does.
  clickCell(2, 1, Qt::RightButton);
  EXPECT_FALSE(grid->editorOpen());
  clickCell(2, 1);
  ASSERT_TRUE(grid->editorOpen());
  // The editor opens with its whole text selected. Product P102 has the number 2.
  EXPECT_EQ(grid->editor()->selectedText(), "2");
}

TEST_F(MouseTest, ADoubleClickActsAsItsFirstClick) {
  openProducts(products(4));
  // The window system sends a press and release, then the double-click and release.
  clickCell(1, 0);
  // The cell is already current by now, so a plain second click would open the editor. The
  // double-click must not.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCenter(1, 0));
  EXPECT_EQ(current("Naim"), "P101");
  EXPECT_FALSE(grid->editorOpen());
}

TEST_F(MouseTest, TheIndicatorMovesTheRecordAndKeepsTheColumn) {
  openProducts(products(4));
  // Leaves column 0 first, so that a reset of the column by the indicator would be noticed.
  key(Qt::Key_Right);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->indicatorRect(3).center());
  EXPECT_EQ(current("Naim"), "P103");
  EXPECT_EQ(grid->currentColumn(), 1);
}

TEST_F(MouseTest, DraggingATitleOntoAnotherSwapsStoredColumns) {
  openProducts(products(2));
  key(Qt::Key_Right); // the current column moves with its column
  dragTitle(grid, grid->cellRect(-1, 1).center(), grid->cellRect(-1, 0).center());
  EXPECT_EQ(grid->columnTitle(0), "Номер склада");
  EXPECT_EQ(grid->columnTitle(1), "Наименование");
  EXPECT_EQ(grid->currentColumn(), 0);
  // Tab follows the new order: the name column, then the next record's number column.
  key(Qt::Key_Tab);
  EXPECT_EQ(grid->columnFieldName(grid->currentColumn()), "Naim");
  key(Qt::Key_Tab);
  EXPECT_EQ(grid->columnFieldName(grid->currentColumn()), "NSklad");
  EXPECT_EQ(current("Naim"), "P101");
  // Releasing over its own column changes nothing.
  dragTitle(grid, grid->cellRect(-1, 0).center(), grid->cellRect(-1, 0).center() + QPoint(3, 0));
  EXPECT_EQ(grid->columnTitle(0), "Номер склада");
}

TEST_F(MouseTest, DraggingATitleInAGridWithoutStoredColumnsMovesTheField) {
  openStock({"('Арбуз', 'А1', 1, 2)"});
  // Keeps the field object itself, so the checks below show that this very field was moved, not
  // another one with its name.
  TField *price = table->fieldByName("Zena");
  dragTitle(grid, grid->cellRect(-1, 3).center(), grid->cellRect(-1, 0).center());
  EXPECT_EQ(table->field(0), price);
  EXPECT_EQ(grid->columnField(0), price);
  EXPECT_EQ(grid->columnFieldName(1), "Naim");
  // The field is moved, not swapped: Naim, Model, Kolvo, Zena become Zena, Naim, Model, Kolvo. A
  // swap would have put Naim in column 3.
  EXPECT_EQ(grid->columnFieldName(3), "Kolvo");
}

TEST_F(MouseTest, TheTitleBoundaryResizesButNotBelowTwoPixels) {
  openProducts(products(2));
  const QRect title = grid->cellRect(-1, 0);
  const int before = grid->columnWidth(0);
  const int y = title.center().y();
  // The new width is the distance from the left edge to the point of release. At 1 and -5 that is
  // less than two pixels, so the old width stays instead of being raised to 2; at 2 and 40 it is
  // taken as it is.
  struct Case {
    int releasedAt; // from the column's left edge
    int width;
  } cases[] = {{1, before}, {-5, before}, {2, 2}, {40, 40}};
  for (const Case &c : cases) {
    // Found anew for each case, because an earlier one may have moved the edge: after the width of
    // 2 it lies two pixels from the left. QRect::right() is the last pixel inside, hence the plus
    // one.
    const QPoint boundary(grid->cellRect(-1, 0).right() + 1, y);
    dragTitle(grid, boundary, QPoint(title.left() + c.releasedAt, y));
    EXPECT_EQ(grid->columnWidth(0), c.width) << c.releasedAt;
  }
  EXPECT_EQ(grid->columnTitle(0), "Наименование"); // a resize moves no column
}

TEST_F(MouseTest, TheWheelMovesThreeRecordsANotch) {
  openProducts(products(10));
  const QPoint at = cellCenter(0, 0);
  // Qt counts 120 units to a notch of a common wheel. A negative value turns towards the user and
  // goes down the records, from P100 to P103.
  QWheelEvent down(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid->viewport(), &down);
  EXPECT_EQ(current("Naim"), "P103");
  // A finer wheel sends parts of a notch: the rows move once a whole notch is turned.
  QWheelEvent half(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 60), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid->viewport(), &half);
  EXPECT_EQ(current("Naim"), "P103");
  // The second half adds up to 60 + 60 = 120, one whole notch upwards, which takes the record back
  // by three.
  QApplication::sendEvent(grid->viewport(), &half);
  EXPECT_EQ(current("Naim"), "P100");
}

TEST_F(MouseTest, TheVerticalBarMovesTheCurrentRecord) {
  openProducts(products(40));
  QScrollBar *bar = grid->verticalScrollBar();
  const int page = grid->visibleRowCount();
  // A single step goes past the edge of the window, not to the neighbouring record. With 10
  // visible rows it leads from record 1 to record 11; the window then starts at record 2, so the
  // step back leads to record 1.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); // just below the bottom row
  EXPECT_EQ(current("Naim"), "P" + std::to_string(100 + page));
  EXPECT_EQ(bar->value(), page + 1);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub); // just above the top row
  EXPECT_EQ(table->recNo(), 1);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(table->recNo(), 1 + page);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(current("Naim"), "P139");
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(current("Naim"), "P100");
  EXPECT_EQ(bar->value(), 1);
}

TEST_F(MouseTest, TheThumbMovesOnlyWhenReleased) {
  openProducts(products(40));
  QScrollBar *bar = grid->verticalScrollBar();
  // Position 0 lies before the first record and ends at 1; the last position lies beyond the 40
  // records wherever more than one row is visible, and ends at 40.
  struct Case {
    int position;
    std::int64_t recNo;
  } cases[] = {{20, 20}, {0, 1}, {39, 39}, {1, 1}, {40, 40}, {40 + grid->visibleRowCount() - 1, 40}};
  for (const Case &c : cases) {
    const std::int64_t before = table->recNo();
    bar->setSliderDown(true);
    bar->setSliderPosition(c.position);
    // While the slider is held down the record must stay where it was. Letting go moves it and
    // sets the bar to the number of the record reached.
    EXPECT_EQ(table->recNo(), before) << c.position;
    bar->setSliderDown(false);
    EXPECT_EQ(table->recNo(), c.recNo) << c.position;
    EXPECT_EQ(bar->value(), c.recNo) << c.position;
  }
}

TEST_F(MouseTest, AClickOnAnotherRowWritesTheCellAndPostsByTheMove) {
  openProducts(products(3));
  key(Qt::Key_Right);
  type("7");
  // The right button moves as the left one does. Leaving the record posts it, so the 7 is already
  // stored when P102 becomes current.
  clickCell(2, 0, Qt::RightButton);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(stored("SELECT NSklad FROM NAIM WHERE Naim = 'P100'"), "7");
  EXPECT_EQ(current("Naim"), "P102");
  EXPECT_EQ(grid->currentColumn(), 0);
}

TEST_F(MouseTest, APressOutsideTheCellsWritesTheCellWithoutPosting) {
  openProducts(products(1));
  key(Qt::Key_Right);
  type("7");
  // With a single record, cellRect() for row 1 gives the empty space below it.
  const QRect below = grid->cellRect(1, 1); // no record there
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, below.center());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(current("NSklad"), "7");
  // The 7 has reached the record, but the record was not left, so it stays in Edit and the
  // database still holds 0.
  EXPECT_EQ(table->state(), TDataSetState::Edit);
  EXPECT_EQ(stored("SELECT NSklad FROM NAIM"), "0");
}
