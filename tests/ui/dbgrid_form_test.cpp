// Both grids on the real main window, with the entry controls and buttons around them.
#include "tests/ui/support/Keys.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <QLineEdit>
#include <QScrollBar>

#include <functional>

// Table1 feeds the product grid DBGrid1, and Table2 feeds the stock grid DBGrid2 and the entry
// controls. The helpers below read the products both through the table and from the database file,
// so a test can tell a record that is merely typed from one that is posted.
class GridFormTest : public MainWindowFixture {
protected:
  void startDefault() {
    start({"('Арбуз', 1)", "('Банан', 2)", "('Вишня', 3)"},
          {"('Арбуз', 'А1', 1, 10)", "('Банан', 'Б1', 2, 20)", "('Вишня', 'В1', 3, 30)"});
  }
  // Types into the focused control, one character at a time (the first opens a grid's editor).
  void type(const QString &text) {
    // The focused widget is looked up again for each character, because the editor opened by the
    // first one has to receive the rest.
    for (QChar ch : text)
      typeText(QApplication::focusWidget(), QString(ch));
  }
  std::string product() const { return form->Table1->fieldByName("Naim")->displayText(); }
  // Reads the file rather than Table1, so a new row that was not posted does not appear. The inner
  // query sorts the names, which lets a test compare them as one joined string.
  std::string storedProducts() {
    return SqliteFile(db.file("NAIM.db"))
        .scalar("SELECT group_concat(Naim, ',') FROM (SELECT Naim FROM NAIM ORDER BY Naim)");
  }
};

TEST_F(GridFormTest, TheStockGridIsTitledWithTheFieldsLabels) {
  startDefault();
  ASSERT_EQ(form->DBGrid2->columnCount(), 4);
  const char *titles[] = {"Наименование", "Модель", "Количество", "Цена"};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(form->DBGrid2->columnTitle(c), titles[c]);
  EXPECT_EQ(form->DBGrid1->columnTitle(1), "Номер склада");
  EXPECT_TRUE(form->DBGrid1->hasFocus());
}

TEST_F(GridFormTest, AProductAppendedAndTypedIntoIsPostedByDown) {
  startDefault();
  key(Qt::Key_End, Qt::ControlModifier);
  key(Qt::Key_Down);
  ASSERT_EQ(form->Table1->state(), TDataSetState::Insert);
  // Nothing was typed, so Up drops the new row and returns to the last product. The next Down has
  // to append a row again before the typing starts.
  key(Qt::Key_Up);
  EXPECT_EQ(form->Table1->state(), TDataSetState::Browse);
  EXPECT_EQ(product(), "Вишня");
  key(Qt::Key_Down);
  type("Груша");
  // The row now holds text, so the same key that appended it posts it.
  key(Qt::Key_Down);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(storedProducts(), "Арбуз,Банан,Вишня,Груша");
  EXPECT_EQ(form->Table2->fieldByName("Naim")->displayText(), "Арбуз"); // the stock records stay
}

TEST_F(GridFormTest, ClickingAnEntryControlOrAButtonRemovesAnUnchangedNewProductRow) {
  startDefault();
  QWidget *const controls[] = {form->DBEdit1, form->CancelButton};
  for (QWidget *control : controls) {
    // The previous pass left the focus on a control and removed its new row, so each pass goes
    // back to the grid and appends another one.
    form->DBGrid1->setFocus(Qt::MouseFocusReason);
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down);
    ASSERT_EQ(form->Table1->state(), TDataSetState::Insert);
    click(control);
    EXPECT_TRUE(control->hasFocus()) << control->objectName().toStdString();
    EXPECT_EQ(form->Table1->state(), TDataSetState::Browse) << control->objectName().toStdString();
  }
  EXPECT_EQ(storedProducts(), "Арбуз,Банан,Вишня");
  EXPECT_TRUE(errors.empty());
}

TEST_F(GridFormTest, EscInTheStockGridCancelsAnEditMadeInAnEntryControl) {
  startDefault();
  form->DBEdit1->setFocus(Qt::MouseFocusReason);
  type("Новая");
  form->DBGrid2->setFocus(Qt::MouseFocusReason);
  // Moving from the entry box to the grid keeps the edit open. Without this check, Escape could
  // pass the test with nothing to cancel.
  ASSERT_EQ(state(), TDataSetState::Edit);
  key(Qt::Key_Escape);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_EQ(form->DBEdit1->text(), "А1");
}

TEST_F(GridFormTest, DownOnANewStockRecordReportsTheFirstEmptyRequiredField) {
  startDefault();
  click(form->InsertButton);
  ASSERT_EQ(state(), TDataSetState::Insert);
  // A quantity makes the new record a changed one, so Down tries to post it instead of dropping
  // it. The name stays empty and, being the first column, is the one reported.
  form->DBEdit2->setFocus(Qt::MouseFocusReason);
  type("5");
  form->DBGrid2->setFocus(Qt::MouseFocusReason);
  key(Qt::Key_Down);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Field 'Наименование' must have a value");
  EXPECT_EQ(state(), TDataSetState::Insert);
  EXPECT_FALSE(form->DBGrid2->hasFocus());
  // The focus may be on the combo box itself or on a child widget inside it, so both are accepted.
  EXPECT_TRUE(form->DBLookupComboBox1->isAncestorOf(QApplication::focusWidget()) ||
              QApplication::focusWidget() == form->DBLookupComboBox1);
}

TEST_F(GridFormTest, MovingThePriceColumnFirstMakesPriceTheFirstRequiredField) {
  startDefault();
  TDBGrid *grid = form->DBGrid2;
  // Row -1 is the title row. The price starts as column 3 and is dropped on column 0.
  const QPoint from = grid->cellRect(-1, 3).center(), to = grid->cellRect(-1, 0).center();
  QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(grid->viewport(), to);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_EQ(grid->columnTitle(0), "Цена");
  click(form->InsertButton);
  click(form->PostButton);
  ASSERT_EQ(errors.size(), 1u);
  // The record is posted with nothing typed, so the column order decides which empty field is
  // named: the price here, the name when the columns stand in their default order.
  EXPECT_EQ(errors[0], "Field 'Цена' must have a value");
}

TEST_F(GridFormTest, TheStockGridsBarIsShownFromTwoRecords) {
  start({"('Арбуз', 1)"}, {"('Арбуз', 'А1', 1, 10)"});
  EXPECT_FALSE(form->DBGrid2->verticalScrollBar()->isVisible());
  click(form->InsertButton);
  form->DBEdit1->setFocus(Qt::MouseFocusReason);
  type("А2");
  form->DBEdit2->setFocus(Qt::MouseFocusReason);
  type("2");
  form->DBEdit3->setFocus(Qt::MouseFocusReason);
  type("3");
  form->DBLookupComboBox1->setFocus(Qt::MouseFocusReason);
  // The name is set on the field directly, without picking it from the list, which completes the
  // record before it is posted.
  form->Table2Naim->setText("Арбуз");
  click(form->PostButton);
  ASSERT_TRUE(errors.empty()) << errors.front();
  // One stored record kept the bar hidden; the second one brings it up.
  EXPECT_TRUE(form->DBGrid2->verticalScrollBar()->isVisible());
}

// Only the control with the focus looks focused: the stock grid's editor,
// left open when the focus went to an entry control, shows no selection,
// also after the record it shows was changed and stored.
TEST_F(GridFormTest, TheStockGridsEditorShowsNoSelectionOnceTheFocusLeftTheGrid) {
  startDefault();
  click(form->DBGrid2->viewport(), form->DBGrid2->cellRect(0, 1).center());
  key(Qt::Key_Return);
  QLineEdit *editor = form->DBGrid2->editor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->hasSelectedText());
  const QColor highlight = editor->palette().color(QPalette::Highlight);
  const auto drawnSelected = [&] {
    // Looks at the drawn pixels, because a selection could still be painted when hasSelectedText()
    // already says there is none. One pixel in the highlight colour counts as a selection.
    const QImage drawn = editor->grab().toImage();
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (drawn.pixelColor(x, y) == highlight)
          return true;
    return false;
  };
  // Proves that the pixel search finds a real selection. Otherwise the negative checks below could
  // pass without meaning anything.
  ASSERT_TRUE(drawnSelected());

  // The order matters, as each step works on what the one before left: the Z goes to the box that
  // was clicked, and the button then stores that change.
  const std::pair<const char *, std::function<void()>> steps[] = {
      {"the focus went to the model box", [&] { click(form->DBEdit1); }},
      {"the model was changed", [&] { type("Z"); }},
      {"the record was stored", [&] { click(form->PostButton); }},
      {"the focus went to the product grid", [&] { click(form->DBGrid1->viewport(), QPoint(30, 30)); }},
  };
  for (const auto &[step, run] : steps) {
    run();
    // The same editor must survive all the steps. If the grid replaced it, the test stops here
    // before using the old pointer again.
    ASSERT_EQ(form->DBGrid2->editor(), editor) << step;
    EXPECT_FALSE(editor->hasFocus()) << step;
    EXPECT_FALSE(editor->hasSelectedText()) << step;
    EXPECT_FALSE(drawnSelected()) << step;
  }
  // The Z was typed in the entry box, yet it appears here: the open editor follows the record it
  // shows.
  EXPECT_EQ(editor->text(), "ZА1");
  EXPECT_TRUE(errors.empty());
}

// A stock table long enough for the engine's position sketch.
class LongStockTest : public GridFormTest {
protected:
  static constexpr int kRecords = 3000;
  // Fills the tables but does not open the window. The tests call build() and show() themselves,
  // so that they can look at the bar between the two.
  void SetUp() override {
    db.createProducts();
    db.addProducts({"('Арбуз', 1)", "('Банан', 2)", "('Вишня', 3)"});
    db.createStock();
    // One transaction around all the inserts; otherwise SQLite would commit 3000 times.
    std::string sql = "BEGIN;";
    const char *names[] = {"Банан", "Арбуз", "Вишня"};
    // The names rotate, so the order of insertion differs from the order by name. Sorted, records
    // 1 to 1000 are Арбуз, 1001 to 2000 Банан and 2001 to 3000 Вишня; record 1 has the model М1,
    // and record 1500 has М1497.
    for (int i = 0; i < kRecords; ++i)
      sql += std::string("INSERT INTO NALICH VALUES ('") + names[i % 3] + "', 'М" + std::to_string(i) +
             "', " + std::to_string(i % 100) + ", 1.5);";
    db.exec("NALICH.DB", sql + "COMMIT;");
  }
  // The model of the record of a number, as SQLite orders them.
  std::string modelAt(int number) {
    // Numbers start at 1 and OFFSET at 0, hence the minus one. A thousand records share each name,
    // so rowid is needed to settle their order.
    return SqliteFile(db.file("NALICH.DB"))
        .scalar("SELECT Model FROM NALICH ORDER BY Naim, rowid LIMIT 1 OFFSET " + std::to_string(number - 1));
  }
  // Acts as a drag of the thumb: press, move, release. The record is expected to have changed once
  // the slider is up again.
  void releaseThumbAt(int position) {
    QScrollBar *bar = form->DBGrid2->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    bar->setSliderDown(false);
  }
};

TEST_F(LongStockTest, TheRecordCountTakenAfterTheFirstPaintIsShownByTheThumb) {
  build();
  QScrollBar *bar = form->DBGrid2->verticalScrollBar();
  EXPECT_NE(bar->maximum(), kRecords) << "nothing is counted before the window is painted";
  show();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), kRecords);
  EXPECT_EQ(bar->value(), 1);
  form->DBGrid2->setFocus(Qt::MouseFocusReason);
  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), kRecords);
}

TEST_F(LongStockTest, TheThumbReleasedAtTheMiddleAndAtTheLastRecord) {
  build();
  show();
  QScrollBar *bar = form->DBGrid2->verticalScrollBar();
  // Both passes expect the same records, so the result must not depend on whether the sketch was
  // ready. The wait in the second pass keeps the event loop running, which gives pending work time
  // to finish.
  for (bool sketchBuilt : {false, true}) {
    SCOPED_TRACE(sketchBuilt ? "after a pause" : "at once");
    if (sketchBuilt)
      QTest::qWait(100);
    struct Case {
      // The releases go to 1500, a few records on to 1507, to the end at 3000 and back to 1000,
      // covering short and long moves in both directions.
      int position, number;
    } cases[] = {{kRecords / 2, kRecords / 2},
                 {kRecords / 2 + 7, kRecords / 2 + 7},
                 {kRecords, kRecords},
                 {kRecords / 3, kRecords / 3}};
    for (const Case &c : cases) {
      releaseThumbAt(c.position);
      EXPECT_EQ(form->Table2->recNo(), c.number) << c.position;
      EXPECT_EQ(form->DBEdit1->text().toStdString(), modelAt(c.number)) << c.position;
      EXPECT_EQ(bar->value(), c.number) << c.position;
    }
    // Returns to the first record, so the second pass starts from the same place as the first.
    releaseThumbAt(1);
  }
  EXPECT_EQ(form->Table2->recNo(), 1);
}
