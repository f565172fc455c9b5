// Leaving a grid, and the mouse press that cannot take the focus.
#include "tests/ui/DBGridHost.h"

#include <QFocusEvent>

using FocusTest = DBGridHost;

namespace {
// An edit box that keeps the focus once it has it, like a control whose text was refused.
class StubbornEdit : public QLineEdit {
public:
  using QLineEdit::QLineEdit;
  // Turned on after the box has been given the focus and off again to let it go, so one test can
  // check both a refused and an accepted press.
  bool stubborn = false;

protected:
  void focusOutEvent(QFocusEvent *event) override {
    QLineEdit::focusOutEvent(event);
    // The base class finishes handling the loss first. Then the box takes the focus back within
    // the same event, so the widget that asked for it ends up without it.
    if (stubborn)
      setFocus();
  }
};
} // namespace

TEST_F(FocusTest, LeavingCancelsAnUnchangedNewRecord) {
  openProducts({"('Арбуз', 1)"});
  key(Qt::Key_Down);
  ASSERT_EQ(table->state(), TDataSetState::Insert);
  other->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  EXPECT_EQ(current("Naim"), "Арбуз");
}

TEST_F(FocusTest, LeavingWritesTheCellWithoutPosting) {
  openProducts({"('Арбуз', 1)"});
  key(Qt::Key_Right);
  type("4");
  other->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(table->state(), TDataSetState::Edit);
  EXPECT_EQ(current("NSklad"), "4");
  // The query still reads 1 while the field reads 4: leaving moves the text into the record, which
  // stays in Edit until it is posted.
  EXPECT_EQ(stored("SELECT NSklad FROM NAIM"), "1");
}

TEST_F(FocusTest, AFailingWriteOnLeavingKeepsTheFocus) {
  openProducts({"('Арбуз', 1)"});
  key(Qt::Key_Right);
  type("99999");
  // The write fails here with one error, so the focus returns to the editor, which keeps the
  // refused text for correction.
  other->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(other->hasFocus());
  ASSERT_TRUE(grid->editorOpen());
  EXPECT_TRUE(grid->editor()->hasFocus());
  EXPECT_EQ(grid->editor()->text(), "99999");
  EXPECT_EQ(current("NSklad"), "1");
}

TEST_F(FocusTest, APressThatCannotTakeTheFocusIsIgnored) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  auto *edit = new StubbornEdit(window.get());
  edit->show();
  edit->setFocus();
  edit->stubborn = true;
  // Row 1, column 1 differs from the current cell in both directions, so a move of either the
  // record or the column would show.
  clickCell(1, 1);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(current("Naim"), "Арбуз");
  EXPECT_EQ(grid->currentColumn(), 0);
}

TEST_F(FocusTest, LeavingAReadOnlyGridCancelsANewRecordNothingWasWrittenTo) {
  openStock({"('Арбуз', 'А1', 1, 2)"});
  // Inserted through the table, as a read-only grid ignores the Insert key.
  table->insert();
  other->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(table->state(), TDataSetState::Browse);
}

TEST_F(FocusTest, APressOnTheVerticalBarTakesTheFocusFirst) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)", "('Вишня', 3)"});
  QScrollBar *bar = grid->verticalScrollBar();
  // Takes the arrow to be as high as the bar is wide and goes 3 pixels further up. With record 1
  // current the thumb is at the top, so the point falls in the page-down area.
  const QPoint pageArea(bar->width() / 2, bar->height() - bar->width() - 3); // just above the down arrow
  auto *edit = new StubbornEdit(window.get());
  edit->show();
  edit->setFocus();
  edit->stubborn = true;
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, pageArea);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(table->recNo(), 1);
  // The same click now moves the record, which shows that the refused focus alone stopped the
  // first one.
  edit->stubborn = false;
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, pageArea);
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_GT(table->recNo(), 1);
}
