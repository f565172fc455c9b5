// The main window built from its definition: its members, its place and
// size, every control's geometry at 96 pixels per inch, the density rule,
// the scroll bars and the focus traversal by keys.
#include "data/FormatSettings.h"
#include "tests/ui/support/MainWindowFixture.h"
#include "ui/FormDensity.h"

#include <QScrollArea>
#include <QScrollBar>

#include <clocale>

namespace {
// A control's name and its rectangle in the coordinates of the form's client widget, at 96 pixels
// per inch.
struct Placement {
  const char *name;
  QRect geometry;
};

class FormLayout : public MainWindowFixture {
protected:
  void SetUp() override { start({"('Молоко', 1)", "('Хлеб', 2)"}, {"('Хлеб', 'Батон', 3, 25.5)"}); }
  // Gives nullptr when no widget has the name, so callers assert on it before using the result.
  QWidget *control(const char *name) const { return form->findChild<QWidget *>(name); }
};
} // namespace

TEST_F(FormLayout, BindsEveryMemberToItsComponent) {
  // The members have unrelated types, so their addresses are kept as const void *.
  const std::vector<std::pair<const void *, const char *>> members = {
      {form->Table1, "Table1"},
      {form->DataSource1, "DataSource1"},
      {form->DBGrid1, "DBGrid1"},
      {form->Label1, "Label1"},
      {form->Table2, "Table2"},
      {form->DataSource2, "DataSource2"},
      {form->DBGrid2, "DBGrid2"},
      {form->Label2, "Label2"},
      {form->Table2Naim, "Table2Naim"},
      {form->Table2Model, "Table2Model"},
      {form->Table2Kolvo, "Table2Kolvo"},
      {form->Table2Zena, "Table2Zena"},
      {form->DBEdit1, "DBEdit1"},
      {form->DBEdit2, "DBEdit2"},
      {form->DBEdit3, "DBEdit3"},
      {form->DBLookupComboBox1, "DBLookupComboBox1"},
      {form->InsertButton, "InsertButton"},
      {form->EditButton, "EditButton"},
      {form->PostButton, "PostButton"},
      {form->CancelButton, "CancelButton"},
      {form->DeleteButton, "DeleteButton"}};
  for (const auto &[member, name] : members) {
    ASSERT_NE(form->findComponent(name), nullptr) << name;
    EXPECT_NE(member, nullptr) << name;
    // Components without a widget, such as tables and fields, are only checked for a non-null
    // member and a findable name. For the others the plain addresses are compared, which relies on
    // the QWidget part lying at the start of each control's object.
    if (QWidget *control = form->findComponent(name)->control) {
      EXPECT_EQ(member, static_cast<const void *>(control)) << name;
    }
  }
  // Equal to the number of rows in the table above, so a component added to the form without a row
  // there fails here.
  EXPECT_EQ(form->components().size(), 21u);
  EXPECT_EQ(form->Table2->state(), TDataSetState::Browse);
  EXPECT_EQ(form->Table2->fieldCount(), 4);
  EXPECT_EQ(form->Table2->field(0), static_cast<TField *>(form->Table2Naim));
  EXPECT_EQ(form->Table2Model->size(), 50);
  EXPECT_TRUE(form->Table2Kolvo->required());
  EXPECT_EQ(form->Table2Zena->displayLabel(), "Цена");
}

TEST_F(FormLayout, StandsAtItsDesignedPlaceWithItsCaption) {
  EXPECT_EQ(form->windowTitle(), "Form1");
  EXPECT_EQ(form->frameGeometry(), QRect(192, 114, 696, 480));
  EXPECT_EQ(form->font().family(), "DejaVu Sans Condensed");
  // font() tells the family asked for, QFontInfo the one really found. Only the second differs
  // when the font is not installed and another is drawn in its place.
  EXPECT_EQ(QFontInfo(form->font()).family(), "DejaVu Sans Condensed");
  EXPECT_EQ(form->font().pixelSize(), 11);
  // This is the text height at which scaledRect(rect, 13, 13) leaves every edge where it was
  // designed; another height here would shift the expected geometry.
  EXPECT_EQ(QFontMetrics(form->font()).height(), 13);
}

TEST_F(FormLayout, PlacesEveryControlAtItsDesignedGeometry) {
  const Placement placements[] = {
      {"DBGrid1", {8, 80, 297, 121}},       {"DBGrid2", {8, 288, 657, 120}},
      {"DBEdit1", {344, 58, 329, 21}},      {"DBEdit2", {344, 90, 121, 21}},
      {"DBEdit3", {344, 122, 121, 21}},     {"DBLookupComboBox1", {344, 162, 209, 21}},
      {"InsertButton", {344, 200, 75, 25}}, {"EditButton", {440, 200, 75, 25}},
      {"PostButton", {536, 200, 75, 25}},   {"CancelButton", {400, 240, 75, 25}},
      {"DeleteButton", {504, 240, 75, 25}},
  };
  for (const auto &[name, geometry] : placements) {
    ASSERT_NE(control(name), nullptr) << name;
    EXPECT_EQ(control(name)->geometry(), geometry) << name;
    // geometry() is relative to the parent, so the rectangles mean the same for every control only
    // while all share this parent.
    EXPECT_EQ(control(name)->parentWidget(), form->client()) << name;
  }
  // The client starts at the window's own origin, so client coordinates are also window
  // coordinates.
  EXPECT_EQ(form->client()->mapTo(form.get(), QPoint(0, 0)), QPoint(0, 0));
  EXPECT_EQ(form->InsertButton->text(), "Добавить");
  EXPECT_EQ(form->EditButton->text(), "Изменить");
  EXPECT_EQ(form->PostButton->text(), "Запомнить");
  EXPECT_EQ(form->CancelButton->text(), "Отменить");
  EXPECT_EQ(form->DeleteButton->text(), "Удалить");
}

TEST_F(FormLayout, LabelsAreBoldAndFitTheirCaptions) {
  for (TLabel *label : {form->Label1, form->Label2}) {
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().pixelSize(), 16);
    EXPECT_EQ(label->font().family(), "DejaVu Sans");
    // The label must be exactly as large as its caption, so its expected size follows the text and
    // font and is not a fixed number.
    EXPECT_EQ(label->size(), label->captionSize());
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_EQ(form->Label1->text(), "Наименование товара");
  EXPECT_EQ(form->Label1->pos(), QPoint(8, 48));
  EXPECT_EQ(form->Label2->text(), "Наличие товара");
  EXPECT_EQ(form->Label2->pos(), QPoint(8, 256));
}

TEST_F(FormLayout, ScrollBarsAppearOnlyWhileTheClientIsSmallerThanTheControls) {
  const QScrollArea *area = form->clientArea();
  // The extent is set by the furthest edges: DBEdit1 ends at 344 + 329 = 673 and DBGrid2 at 288 +
  // 120 = 408.
  EXPECT_EQ(form->contentExtent(), QSize(673, 408));
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());

  // 600 is less than the 673 needed, so the horizontal bar must come, while the unchanged height
  // still holds the 408 even with that bar taking some of it.
  form->resize(600, form->height());
  // The scroll area shows and hides its bars through queued events, which must run before the bars
  // are looked at.
  QApplication::processEvents();
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  // A smaller window scrolls the controls; it neither moves nor shrinks them within the client.
  EXPECT_EQ(form->DBEdit1->geometry(), QRect(344, 58, 329, 21));

  form->resize(form->width(), 300);
  QApplication::processEvents();
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());

  // 690 by 450 exceeds 673 by 408 both ways, so both bars must go again.
  form->resize(690, 450);
  QApplication::processEvents();
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
}

TEST_F(FormLayout, FirstFocusIsOnTheProductGrid) { EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1); }

TEST_F(FormLayout, TabAndArrowsMoveAlongTheTabOrderWithWrapAround) {
  struct Move {
    QWidget *from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QWidget *to;
  };
  // The rows cover a step forward, a step back and the wrap from DeleteButton, the last stop, to
  // DBGrid1. Shift+Tab is sent both as Key_Tab with Shift and as Key_Backtab, since it can arrive
  // in either form. The arrows are tried from buttons only. Tab with Ctrl or Alt must leave the
  // focus where it is.
  const Move moves[] = {
      {form->DeleteButton, Qt::Key_Tab, Qt::NoModifier, form->DBGrid1},
      {form->DBEdit1, Qt::Key_Tab, Qt::ShiftModifier, form->DBGrid2},
      {form->DBEdit1, Qt::Key_Backtab, Qt::ShiftModifier, form->DBGrid2},
      {form->DBEdit1, Qt::Key_Tab, Qt::NoModifier, form->DBEdit2},
      {form->DBLookupComboBox1, Qt::Key_Tab, Qt::NoModifier, form->InsertButton},
      {form->InsertButton, Qt::Key_Tab, Qt::ShiftModifier, form->DBLookupComboBox1},
      {form->DeleteButton, Qt::Key_Right, Qt::NoModifier, form->DBGrid1},
      {form->DeleteButton, Qt::Key_Down, Qt::NoModifier, form->DBGrid1},
      {form->InsertButton, Qt::Key_Left, Qt::NoModifier, form->DBLookupComboBox1},
      {form->InsertButton, Qt::Key_Up, Qt::NoModifier, form->DBLookupComboBox1},
      {form->EditButton, Qt::Key_Right, Qt::NoModifier, form->PostButton},
      {form->InsertButton, Qt::Key_Tab, Qt::ControlModifier, form->InsertButton},
      {form->InsertButton, Qt::Key_Tab, Qt::AltModifier, form->InsertButton},
      {form->DBEdit2, Qt::Key_Tab, Qt::ControlModifier, form->DBEdit2},
  };
  for (const Move &move : moves) {
    // Each row sets its own starting point, so a wrong move in one does not upset the next.
    move.from->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), move.from) << move.from->objectName().toStdString();
    QTest::keyClick(move.from, move.key, move.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), move.to)
        << move.from->objectName().toStdString() << " key " << move.key << " -> "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  }
}

TEST_F(FormLayout, TabInAGridNeverLeavesIt) {
  for (TDBGrid *grid : {form->DBGrid1, form->DBGrid2}) {
    grid->setFocus(Qt::OtherFocusReason);
    // Six presses are more than the lower grid's four columns, so going past the last column is
    // covered too.
    for (int i = 0; i < 6; ++i) {
      // The key goes to whichever widget has the focus, which may be a child of the grid; the
      // check therefore accepts the grid or anything inside it.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_TRUE(QApplication::focusWidget() == grid || grid->isAncestorOf(QApplication::focusWidget()));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::focusWidget() == grid || grid->isAncestorOf(QApplication::focusWidget()));
  }
}

TEST_F(FormLayout, FocusComesBackToTheLastControlAfterAnotherWindowWasActive) {
  form->DBEdit3->setFocus(Qt::OtherFocusReason);
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  // Each activation must be complete before the next step: the form has to really lose its active
  // state here, and below it has to be active again before focusWidget() can name one of its
  // controls.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(QApplication::focusWidget(), form->DBEdit3);
}

// The lower grid at the window's own size, in the regional formats of a
// user: its columns fit inside it, so no horizontal bar is shown, and every
// price is shown whole.
class LowerGridFit : public MainWindowFixture, public testing::WithParamInterface<const char *> {
protected:
  // setlocale returns null for a locale that is not installed, and the test is then skipped. The
  // format settings are read again only after the locale has changed.
  void SetUp() override {
    if (!std::setlocale(LC_ALL, GetParam()))
      GTEST_SKIP() << "locale " << GetParam() << " is not installed";
    readFormatSettings();
  }
  // The locale belongs to the whole process, so it is put back and the settings read again, or the
  // following tests would run with this test's formats. GoogleTest calls this after a skipped
  // SetUp as well.
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    readFormatSettings();
  }
};

TEST_P(LowerGridFit, TheColumnsFitWithoutAHorizontalBarAndNoPriceIsCut) {
  // All three stock rows belong to the only product, Alfa. Their prices differ in length, and
  // 45999.5 is there as the longest.
  start({"('Alfa', 1)"},
        {"('Alfa', 'A-1', 5, 12.25)", "('Alfa', 'A-2', 7, 45999.5)", "('Alfa', 'A-3', 9, 8990)"});
  TDBGrid *grid = form->DBGrid2;
  ASSERT_EQ(grid->columnCount(), 4);
  const int room = grid->viewport()->width();
  // right() is the last pixel inside the cell, so one is added to get the width used: a column at
  // 100 that is 50 wide has right() 149 and uses 150.
  EXPECT_LE(grid->cellRect(0, 3).right() + 1, room)
      << "the columns need more than the " << room << " pixels inside";
  EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
  const QFontMetrics metrics(grid->font());
  const int textRoom = grid->cellRect(0, 3).width() - 4; // the cell's text margins
  form->Table2->first();
  // displayText() reads the table's current record, so next() moves along with `row`, starting
  // from the first() above.
  for (int row = 0; row < 3; ++row, form->Table2->next()) {
    const QString price = QString::fromStdString(form->Table2Zena->displayText());
    EXPECT_LE(metrics.horizontalAdvance(price), textRoom) << price.toStdString();
  }
}

// Each locale is a test of its own, so a missing one skips only its own run.
INSTANTIATE_TEST_SUITE_P(Locales, LowerGridFit, testing::Values("en_US.UTF-8", "ru_RU.UTF-8"));

using FormOverEmptyTables = MainWindowFixture;

// This fixture fills nothing by itself, so the test calls start with two empty lists and the focus
// must not depend on a record being there.
TEST_F(FormOverEmptyTables, FirstFocusIsOnTheProductGridEvenWithNoProducts) {
  start({}, {});
  EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
}

// The density rule as a function of the screen density P and the measured text height T.
TEST(DensityRule, ScalesFontAndEdgesWithHalvesRoundedAwayFromZero) {
  EXPECT_EQ(scaledFontHeight(-11, 96, 96), -11);
  // 11 * 120 / 96 = 13.75 gives 14, and 11 * 100 / 96 = 11.46 below stays at 11. The sign is kept.
  EXPECT_EQ(scaledFontHeight(-11, 120, 96), -14);
  EXPECT_EQ(scaledFontHeight(-11, 100, 96), -11);
  EXPECT_EQ(scaledFontHeight(-11, 144, 96), -17); // -16.5 rounds away from zero
  EXPECT_EQ(mulDivRounded(13, 3, 2), 20);         // 19.5
  EXPECT_EQ(mulDivRounded(-13, 3, 2), -20);
  // Each edge is scaled by 16/13 and rounded, and the size is what lies between. Left 8 gives
  // 9.85, so 10; right 305 gives 375.38, so 375; the width is 365. Top 80 gives 98 and bottom 201
  // gives 247, so the height is 149.
  EXPECT_EQ(scaledRect(QRect(8, 80, 297, 121), 16, 13), QRect(10, 98, 365, 149));
  EXPECT_EQ(scaledRect(QRect(8, 80, 297, 121), 13, 13), QRect(8, 80, 297, 121));
  // Equal buttons may differ by a pixel: edges are rounded, not widths.
  EXPECT_EQ(scaledRect(QRect(344, 200, 75, 25), 16, 13).width(), 93);
  // Left 440 becomes 541.54, so 542, and right 515 becomes 633.85, so 634, leaving 92. The button
  // at 344 goes from 423 to 516 and gets 93.
  EXPECT_EQ(scaledRect(QRect(440, 200, 75, 25), 16, 13).width(), 92);
}

// The expected rectangles in these tests hold only if the installed font has these measures, so a
// different font shows up here as the cause.
TEST(DensityRule, TheWindowFontMeasuresAsTheLayoutExpects) {
  QFont font("DejaVu Sans Condensed");
  font.setPixelSize(11);
  EXPECT_EQ(QFontMetrics(font).height(), 13);
  EXPECT_EQ(QFontMetrics(font).horizontalAdvance(QLatin1Char('0')), 6); // the grid's column widths

  // 14 is the scaled height for 120 pixels per inch, and the 16 measured for it is the text height
  // used in the scaledRect examples above.
  font.setPixelSize(14);
  EXPECT_EQ(QFontMetrics(font).height(), 16);
}
