// The three edits of the real main window: typing starts editing, refused
// characters and texts, the price's two texts, and the focus by Tab, click
// and the post's required-field test.
#include "tests/ui/support/Keys.h"
#include "tests/ui/support/MainWindowFixture.h"

#include "data/FormatSettings.h"

#include <clocale>

// Drives the model, quantity and price boxes of a complete main window through real focus changes,
// so that each is tested along with its neighbours, the buttons and the grids. A test opens the
// tables first, brings the focus in with tabFrom or click, types, and compares the box, the state
// of Table2 and the collected errors and beeps. Typed text goes into the field when the box is
// left or a post asks for it, and into the stored table only with the post. Text the field refuses
// holds the focus until it is corrected or dropped with Esc.
class DBEditFormTest : public MainWindowFixture {
protected:
  // One stock record keeps the current one known: Молоко, М1, quantity 5, price 10.5.
  void startOneRecord() { start({"('Молоко', 1)", "('Сыр', 2)"}, {"('Молоко', 'М1', 5, 10.5)"}); }
  // Moves the focus with Tab (or Shift+Tab) from a control the click puts it in.
  void tabFrom(QWidget *from, bool back = false) {
    click(from);
    // Qt reports Shift+Tab as Key_Backtab with Shift. The order is model, quantity, price, so from
    // DBEdit2 Tab leads to DBEdit3 and Shift+Tab to DBEdit1.
    key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
  }
  std::string stockValue(const std::string &field) const {
    // Reads the current record in memory, including changes not yet posted; storedStock() gives
    // what has been saved.
    return form->Table2->fieldByName(field)->displayText();
  }
};

TEST_F(DBEditFormTest, ADigitInTheQuantityOfAnEmptyStockTableStartsANewRecord) {
  start({"('Молоко', 1)"}, {});
  for (TDBEdit *edit : {form->DBEdit1, form->DBEdit2, form->DBEdit3})
    EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(form->DBLookupComboBox1->text(), "");
  tabFrom(form->DBEdit1);
  ASSERT_TRUE(form->DBEdit2->hasFocus());
  typeText(form->DBEdit2, "7");
  EXPECT_EQ(state(), TDataSetState::Insert);
  EXPECT_EQ(form->DBEdit2->text(), "7");
  // The state switches all three edits together.
  for (TDBEdit *edit : {form->DBEdit1, form->DBEdit2, form->DBEdit3})
    EXPECT_FALSE(edit->isReadOnly());
  // The press makes the box write 7 into the new record, and the cancel then discards that record,
  // which empties the boxes.
  click(form->CancelButton);
  for (TDBEdit *edit : {form->DBEdit1, form->DBEdit2, form->DBEdit3}) {
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->text(), "");
  }
}

TEST_F(DBEditFormTest, TypingAModelStartsEditingAndEscRestoresTheTextNotTheState) {
  startOneRecord();
  tabFrom(form->DBEdit2, true);
  ASSERT_TRUE(form->DBEdit1->hasFocus());
  // Entering by key selects the whole text, so the typed word replaces М1 instead of joining it.
  EXPECT_EQ(form->DBEdit1->selectedText(), "М1");
  typeText(form->DBEdit1, "Ёлка");
  EXPECT_EQ(state(), TDataSetState::Edit);
  EXPECT_EQ(form->DBEdit1->text(), "Ёлка");
  key(Qt::Key_Escape);
  EXPECT_EQ(form->DBEdit1->text(), "М1");
  EXPECT_EQ(form->DBEdit1->selectedText(), "М1");
  // Esc brings back the field's text and selects it, but the edit stays open until it is posted or
  // cancelled.
  EXPECT_EQ(state(), TDataSetState::Edit);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DBEditFormTest, TheFiftyFirstCharacterOfAModelIsRefused) {
  startOneRecord();
  tabFrom(form->DBEdit2, true);
  // 48 Cyrillic and 2 Latin letters are 50 characters but 98 bytes in UTF-8, so the test also
  // shows that the limit counts characters.
  const QString fifty = QString(48, QChar(u'Щ')) + "AB";
  typeText(form->DBEdit1, fifty + "C");
  EXPECT_EQ(form->DBEdit1->text(), fifty);
  click(form->PostButton);
  EXPECT_EQ(storedStock()[0][1], fifty.toStdString());
}

TEST_F(DBEditFormTest, ALetterInTheQuantityBeepsAndChangesNothing) {
  startOneRecord();
  tabFrom(form->DBEdit1);
  typeText(form->DBEdit2, "aЖ ,");
  // One beep for each of a, Ж, the space and the comma. The 5 was selected on entry, and a refused
  // character must not replace it.
  EXPECT_EQ(beeps, 4);
  EXPECT_EQ(form->DBEdit2->text(), "5");
  EXPECT_EQ(state(), TDataSetState::Browse);
}

TEST_F(DBEditFormTest, ARefusedQuantityKeepsTheFocusSelectedAndThePressedButtonDoesNotAct) {
  struct Case {
    const char *typed, *message;
  };
  const Case cases[] = {
      {"1-2", "'1-2' is not a valid integer value for field 'Количество'"},
      {"40000", "40000 is not a valid value for field 'Количество'. The allowed range is -32768 to 32767"},
  };
  startOneRecord();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    errors.clear();
    tabFrom(form->DBEdit1);
    typeText(form->DBEdit2, c.typed);
    click(form->PostButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.message);
    EXPECT_TRUE(form->DBEdit2->hasFocus());
    EXPECT_EQ(form->DBEdit2->text(), c.typed);
    EXPECT_EQ(form->DBEdit2->selectedText(), c.typed);
    EXPECT_EQ(state(), TDataSetState::Edit); // the post never ran
    EXPECT_EQ(stockValue("Kolvo"), "5");
    // Tab tries the same write again, which gives the second report.
    key(Qt::Key_Tab);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(form->DBEdit2->hasFocus());
    // Esc has to come before the Cancel button, which could not get the focus while the box holds
    // a refused text.
    key(Qt::Key_Escape);
    click(form->CancelButton);
    EXPECT_EQ(state(), TDataSetState::Browse);
    EXPECT_EQ(errors.size(), 2u);
  }
}

TEST_F(DBEditFormTest, APressOnAnyOtherControlAfterARefusedQuantityReportsOnceAndDoesNotAct) {
  // Two records in each table give both grids another record to move to, so that a press which
  // acted could change the names checked below.
  start({"('Молоко', 1)", "('Сыр', 2)"}, {"('Молоко', 'М1', 5, 10.5)", "('Сыр', 'С1', 6, 1)"});
  struct Case {
    const char *name;
    // The grids' cell rectangles are relative to their viewports, so the press goes to the
    // viewport; the other controls take it themselves.
    QWidget *target;
    QPoint at;
  };
  const Case cases[] = {
      {"lower grid", form->DBGrid2->viewport(), form->DBGrid2->cellRect(1, 1).center()},
      {"upper grid", form->DBGrid1->viewport(), form->DBGrid1->cellRect(1, 0).center()},
      {"combo box", form->DBLookupComboBox1, QPoint(20, 10)},
      {"model box", form->DBEdit1, QPoint(5, 10)},
  };
  tabFrom(form->DBEdit1);
  typeText(form->DBEdit2, "1-2");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    click(c.target, c.at);
    EXPECT_EQ(errors, std::vector<std::string>{"'1-2' is not a valid integer value for field 'Количество'"});
    EXPECT_TRUE(form->DBEdit2->hasFocus());
    EXPECT_EQ(form->DBEdit2->selectedText(), "1-2");
  }
  EXPECT_EQ(stockValue("Naim"), "Молоко");
  EXPECT_EQ(form->Table1->fieldByName("Naim")->displayText(), "Молоко");
  EXPECT_FALSE(form->DBLookupComboBox1->listVisible());
}

TEST_F(DBEditFormTest, ThePriceShowsMoneyUnfocusedAndTheEditTextFocusedAndEnteringWritesNothing) {
  // The string from setlocale may be overwritten by the next call, so the name is copied before
  // the locale changes.
  const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale changes nothing, so skipping here leaves nothing to restore.
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
    GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  // The settings follow the locale, so they are read again after the change here and after the
  // restoring at the end.
  readFormatSettings();
  start({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 1234.5)"});
  const QString money = QString::fromStdString(form->Table2Zena->displayText());
  // The exact money text depends on the installed locale, so it only has to differ from the plain
  // text 1234,50 shown for editing.
  EXPECT_NE(money, "1234,50");
  EXPECT_EQ(form->DBEdit3->text(), money);
  EXPECT_EQ(form->DBEdit3->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  tabFrom(form->DBEdit2);
  EXPECT_EQ(form->DBEdit3->text(), "1234,50");
  EXPECT_EQ(form->DBEdit3->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  key(Qt::Key_Tab);
  EXPECT_EQ(form->DBEdit3->text(), money);
  EXPECT_EQ(state(), TDataSetState::Browse);
  // Passing through the box swaps its two texts, and neither swap may count as a change to the
  // record.
  EXPECT_FALSE(form->Table2->modified());
  // The regional decimal separator is typed and read.
  tabFrom(form->DBEdit2);
  typeText(form->DBEdit3, "7,25");
  key(Qt::Key_Tab);
  EXPECT_EQ(form->Table2Zena->editText(), "7,25");
  std::setlocale(LC_ALL, oldLocale.c_str());
  readFormatSettings();
}

TEST_F(DBEditFormTest, TabSelectsTheWholeTextAndAClickPlacesTheCaret) {
  startOneRecord();
  tabFrom(form->DBEdit1);
  EXPECT_EQ(form->DBEdit2->selectedText(), "5");
  click(form->DBEdit1, QPoint(2, 10));
  EXPECT_TRUE(form->DBEdit1->hasFocus());
  EXPECT_FALSE(form->DBEdit1->hasSelectedText());
  EXPECT_EQ(form->DBEdit1->cursorPosition(), 0);
  // The quantity is drawn left-aligned once focused: a click right of it puts the caret after it.
  click(form->DBEdit2, QPoint(60, 10));
  EXPECT_FALSE(form->DBEdit2->hasSelectedText());
  EXPECT_EQ(form->DBEdit2->cursorPosition(), 1);
}

TEST_F(DBEditFormTest, APostWithEmptyRequiredFieldsPutsTheFocusIntoTheirControls) {
  startOneRecord();
  click(form->InsertButton);
  click(form->PostButton);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Field 'Наименование' must have a value");
  // The post stops at the first required field without a value and sends the focus to the control
  // that shows it.
  EXPECT_TRUE(form->DBLookupComboBox1->hasFocus());

  key(Qt::Key_Down); // the first product
  // Clicks into the quantity and steps back to the model, leaving the quantity empty for the next
  // post to find.
  tabFrom(form->DBEdit2, true);
  typeText(form->DBEdit1, "М2");
  tabFrom(form->DBEdit2);
  typeText(form->DBEdit3, "3");
  click(form->PostButton);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "Field 'Количество' must have a value");
  EXPECT_TRUE(form->DBEdit2->hasFocus());
  EXPECT_EQ(state(), TDataSetState::Insert);
  typeText(form->DBEdit2, "4");
  click(form->PostButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_EQ(storedStock().size(), 2u);
}

TEST_F(DBEditFormTest, AQuantityBoxThatCannotTakeTheFocusLeavesTheRequestToTheLowerGrid) {
  struct Case {
    const char *name;
    void (*makeUnfocusable)(QWidget *);
  };
  const Case cases[] = {
      {"hidden", [](QWidget *w) { w->hide(); }},
      {"disabled", [](QWidget *w) { w->setEnabled(false); }},
  };
  startOneRecord();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    // Undoes the previous round; otherwise the box hidden in the first would still be hidden in
    // the second.
    form->DBEdit2->show();
    form->DBEdit2->setEnabled(true);
    c.makeUnfocusable(form->DBEdit2);
    click(form->EditButton);
    // The box cannot be typed into here, so the field is emptied directly.
    form->Table2Kolvo->clear();
    click(form->PostButton);
    EXPECT_EQ(errors, std::vector<std::string>{"Field 'Количество' must have a value"});
    // With the box out of reach, the request goes on to the lower grid, which shows the same field
    // and opens its editor there.
    EXPECT_EQ(QApplication::focusWidget(), form->DBGrid2->editor()); // the grid's editor, opened
    EXPECT_EQ(form->DBGrid2->columnFieldName(form->DBGrid2->currentColumn()), "Kolvo");
    click(form->CancelButton);
  }
}
