// The grid's keys: moving, new records, deleting, and what a read-only grid refuses.
#include "tests/ui/DBGridHost.h"

using KeysTest = DBGridHost;

TEST_F(KeysTest, RecordMovesByKey) {
  openProducts(products(30));
  // Measured at run time, since the number of rows that fit depends on the window. The table below
  // needs it to be 28 at most, or the first PageDown would run into the last record.
  const int page = grid->visibleRowCount();
  // The steps build on each other. With a page of 10 the indexes are 1, 11, 10, 0, 29, 20, 29, 20,
  // 29, 0, 0: the window ending at record 29 has its top row at 29 - 9 = 20.
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int expected; // index of the current product afterwards
  } steps[] = {
      {Qt::Key_Down, Qt::NoModifier, 1},
      {Qt::Key_PageDown, Qt::NoModifier, 1 + page},
      {Qt::Key_Up, Qt::NoModifier, page},
      {Qt::Key_PageUp, Qt::NoModifier, 0},
      {Qt::Key_End, Qt::ControlModifier, 29},
      {Qt::Key_Up, Qt::ControlModifier, 29 - (page - 1)}, // top row of the window
      {Qt::Key_PageDown, Qt::ControlModifier, 29},        // bottom row
      {Qt::Key_PageUp, Qt::ControlModifier, 29 - (page - 1)},
      {Qt::Key_Down, Qt::ControlModifier, 29},
      {Qt::Key_Home, Qt::ControlModifier, 0},
      {Qt::Key_PageUp, Qt::NoModifier, 0},
  };
  for (const Step &step : steps) {
    key(step.key, step.mods);
    // Product names start at P100, so index 29 is P129.
    EXPECT_EQ(current("Naim"), "P" + std::to_string(100 + step.expected)) << step.key;
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(KeysTest, ColumnMovesByKeyStopAtTheEnds) {
  openProducts(products(3));
  // There are two columns, so the first Left and the second Right have nowhere to go and must
  // leave the column as it is.
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int column;
  } steps[] = {
      {Qt::Key_Left, Qt::NoModifier, 0},       {Qt::Key_Right, Qt::NoModifier, 1},
      {Qt::Key_Right, Qt::NoModifier, 1},      {Qt::Key_Home, Qt::NoModifier, 0},
      {Qt::Key_End, Qt::NoModifier, 1},        {Qt::Key_Left, Qt::ControlModifier, 0},
      {Qt::Key_Right, Qt::ControlModifier, 1},
  };
  for (const Step &step : steps) {
    key(step.key, step.mods);
    EXPECT_EQ(grid->currentColumn(), step.column) << step.key;
  }
  // None of these keys may change the record, not even at the first or last column.
  EXPECT_EQ(current("Naim"), "P100");
}

TEST_F(KeysTest, HomeAndEndMoveRecordsInASingleColumnGrid) {
  db.createProducts();
  db.addProducts(products(5));
  openTable("NAIM.db", "", 121);
  // Set up by hand to have a single column. Home and End then have no other column to go to and
  // move to the first and last record instead.
  grid->addColumn("Naim", "Наименование");
  table->open();
  show();
  key(Qt::Key_End);
  EXPECT_EQ(current("Naim"), "P104");
  key(Qt::Key_Home);
  EXPECT_EQ(current("Naim"), "P100");
}

TEST_F(KeysTest, DownOnTheLastRecordAppendsAndUpRemovesIt) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  key(Qt::Key_End, Qt::ControlModifier);
  key(Qt::Key_Down);
  ASSERT_EQ(table->state(), TDataSetState::Insert);
  EXPECT_TRUE(table->rowIsNew(table->currentRow()));
  // The appended row counts as part of the window and is its last row.
  EXPECT_EQ(table->currentRow(), table->windowCount() - 1);
  key(Qt::Key_Down); // unchanged and at the end: nothing
  EXPECT_EQ(table->state(), TDataSetState::Insert);
  key(Qt::Key_Up);
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  // Up removes the row and stops on the last real record, without going one further to Арбуз.
  EXPECT_EQ(current("Naim"), "Банан");
  EXPECT_EQ(stored("SELECT COUNT(*) FROM NAIM"), "2");
}

TEST_F(KeysTest, TypingIntoTheAppendedRowAndDownPostsAndAppendsAgain) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  key(Qt::Key_End, Qt::ControlModifier);
  key(Qt::Key_Down);
  type("Яблоко");
  EXPECT_EQ(editorText(), "Яблоко");
  key(Qt::Key_Down);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(stored("SELECT COUNT(*) FROM NAIM WHERE Naim = 'Яблоко'"), "1");
  // The posted record is the last in the table's order: a new row again.
  EXPECT_EQ(table->state(), TDataSetState::Insert);
  // Drops the second, untouched row, which leaves the record just posted as the current one.
  key(Qt::Key_Up);
  EXPECT_EQ(current("Naim"), "Яблоко");
}

TEST_F(KeysTest, InsertAddsARowAtTheCurrentPlaceAndDownCancelsItUnchanged) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)", "('Вишня', 3)"});
  key(Qt::Key_Down);
  key(Qt::Key_Insert);
  ASSERT_EQ(table->state(), TDataSetState::Insert);
  EXPECT_EQ(table->fieldByName("Naim")->displayText(), "");
  // Down only cancels here: the current record is Банан again, where the row was inserted, and not
  // Вишня below it.
  key(Qt::Key_Down);
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  EXPECT_EQ(current("Naim"), "Банан");
  EXPECT_EQ(stored("SELECT COUNT(*) FROM NAIM"), "3");
}

TEST_F(KeysTest, DownOnAnUnchangedNewRecordInAnEmptyTableDoesNothing) {
  openProducts({});
  key(Qt::Key_Insert);
  // With no record to move to, Down neither cancels the row nor appends another. Up still removes
  // it.
  key(Qt::Key_Down);
  EXPECT_EQ(table->state(), TDataSetState::Insert);
  key(Qt::Key_Up);
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  EXPECT_TRUE(errors.empty());
}

TEST_F(KeysTest, TabWalksTheColumnsAndAppendsPastTheLastRecord) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  key(Qt::Key_Tab);
  EXPECT_EQ(grid->currentColumn(), 1);
  key(Qt::Key_Tab);
  EXPECT_EQ(grid->currentColumn(), 0);
  EXPECT_EQ(current("Naim"), "Банан");
  // Qt reports Shift+Tab as Backtab. From the first column it goes to the last column of the
  // record above.
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(grid->currentColumn(), 1);
  EXPECT_EQ(current("Naim"), "Арбуз");
  // From the number column of Арбуз, the three presses reach the name of Банан, its number, and
  // then the first column of a new row.
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  key(Qt::Key_Tab); // the last column of the last record
  EXPECT_EQ(table->state(), TDataSetState::Insert);
  EXPECT_EQ(grid->currentColumn(), 0);
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(KeysTest, CtrlDeleteAsksAndDeletesOnlyOnOk) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  std::vector<TMessageRequest> asked;
  int answer = mrCancel;
  // The hook holds answer by reference, so the assignment further down changes the reply to later
  // questions.
  setMessageDialogHook([&](const TMessageRequest &request) {
    asked.push_back(request);
    return answer;
  });
  key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, "Delete record?");
  EXPECT_EQ(asked[0].type, TMsgDlgType::Confirmation);
  EXPECT_EQ(asked[0].buttons, unsigned(mbOK | mbCancel));
  EXPECT_EQ(asked[0].helpContext, 0);
  EXPECT_EQ(stored("SELECT COUNT(*) FROM NAIM"), "2");
  answer = mrOk;
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(stored("SELECT COUNT(*) FROM NAIM"), "1");
  // Арбуз was deleted, and the record after it became current.
  EXPECT_EQ(current("Naim"), "Банан");
  // Deletes the last record after a third question. The press after it finds no record, so the
  // count stays at three.
  key(Qt::Key_Delete, Qt::ControlModifier);
  key(Qt::Key_Delete, Qt::ControlModifier); // empty now: no question
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(KeysTest, ReadOnlyGridRefusesChangesButMovesByRecord) {
  openStock({"('Арбуз', 'А1', 1, 2)", "('Банан', 'Б1', 3, 4)"});
  int asked = 0;
  // Answers OK, so a question asked by mistake would really delete the record and change the count
  // checked at the end.
  setMessageDialogHook([&](const TMessageRequest &) { return ++asked, mrOk; });
  key(Qt::Key_Insert);
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  // Tab moves by record in the same column and stops at the last.
  key(Qt::Key_Right);
  key(Qt::Key_Tab);
  EXPECT_EQ(current("Naim"), "Банан");
  EXPECT_EQ(grid->currentColumn(), 1);
  // Already on the last record: neither Tab nor Down moves on or appends a row, as they would in a
  // grid that can be changed.
  key(Qt::Key_Tab);
  key(Qt::Key_Down);
  EXPECT_EQ(current("Naim"), "Банан");
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(current("Naim"), "Арбуз");
  // Typing opens the editor and changes nothing; a letter in the quantity beeps.
  type("x");
  ASSERT_TRUE(grid->editorOpen());
  EXPECT_EQ(editorText(), "А1");
  EXPECT_EQ(beeps, 0);
  key(Qt::Key_Escape);
  key(Qt::Key_Right);
  type("x");
  EXPECT_EQ(beeps, 1);
  // The letter is refused and the quantity stays as it was. In the text column above, the same key
  // left the text alone without a beep.
  EXPECT_EQ(editorText(), "1");
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  EXPECT_EQ(stored("SELECT COUNT(*) FROM NALICH"), "2");
}

TEST_F(KeysTest, EscInAReadOnlyGridCancelsAnEditMadeElsewhere) {
  openStock({"('Арбуз', 'А1', 1, 2)"});
  // The edit is started on the table itself, since typing in this grid starts none. Escape must
  // cancel it all the same.
  table->edit();
  table->fieldByName("Model")->setText("Новая");
  key(Qt::Key_Escape);
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  EXPECT_EQ(current("Model"), "А1");
}

TEST_F(KeysTest, APostMissingARequiredFieldOpensTheEditorOnIt) {
  openProducts({"('Арбуз', 1)"});
  // Appends a row, and the next key skips its name column. The number makes the record a changed
  // one, so Down posts it with the name still empty.
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  type("5");
  key(Qt::Key_Down);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Field 'Naim' must have a value");
  EXPECT_EQ(table->state(), TDataSetState::Insert);
  // The failed post moves the grid from the number column back to the empty field.
  EXPECT_EQ(grid->currentColumn(), 0);
  ASSERT_TRUE(grid->editorOpen());
  EXPECT_TRUE(grid->editor()->hasFocus());
  type("Банан");
  key(Qt::Key_Down);
  // The number typed before the failed post was kept in the record and is stored along with the
  // name.
  EXPECT_EQ(stored("SELECT NSklad FROM NAIM WHERE Naim = 'Банан'"), "5");
}
