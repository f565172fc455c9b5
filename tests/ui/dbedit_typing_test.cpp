// The data-aware edit: what it shows, which keys start editing, and the
// keys it refuses or keeps for itself.
#include "tests/ui/DBEditHost.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTimer>

using DBEditTyping = DBEditHost;

TEST_F(DBEditTyping, ShowsTheCurrentRecordReadOnlyAndNothingOnAnEmptyTable) {
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  EXPECT_EQ(edit1->text(), "М1");
  EXPECT_EQ(edit2->text(), "5");
  // Without the focus the price shows its display text, so it is compared with the field instead
  // of a fixed string.
  EXPECT_EQ(edit3->text().toStdString(), table2->fieldByName("Zena")->displayText());
  for (TDBEdit *edit : {edit1, edit2, edit3})
    EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit1->maxLength(), 50);
  // 50 is the limit the model's field sets; 32767 is the default of QLineEdit, so the number field
  // sets none.
  EXPECT_EQ(edit2->maxLength(), 32767);
  EXPECT_EQ(edit1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(edit2->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(edit3->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

  table2->close();
  for (TDBEdit *edit : {edit1, edit2, edit3})
    EXPECT_EQ(edit->text(), "");
}

TEST_F(DBEditTyping, EachChangingKeyStartsEditingFirst) {
  struct Case {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Text expected from М1, with the caret at the end for Backspace, at the start for Delete and
    // the two pastes, and everything selected for Ctrl+X. Delete at the start thus removes М and
    // leaves 1.
    QString textAfter;
  };
  const Case cases[] = {
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "М"},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, "1"},
      {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, "zzМ1"},
      {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, "zzМ1"},
      {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, ""},
  };
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Ends the edit of the previous round, which also brings М1 back into the box.
    table2->cancel();
    QApplication::clipboard()->setText("zz");
    clickOn(edit1);
    if (c.key == Qt::Key_Backspace)
      edit1->end(false);
    else if (c.key == Qt::Key_X)
      edit1->selectAll();
    else
      edit1->home(false);
    QTest::keyClick(edit1, c.key, c.modifiers);
    // In Browse the box is read-only and would ignore the key, so editing has to begin before the
    // key is carried out.
    EXPECT_EQ(table2->state(), TDataSetState::Edit);
    EXPECT_EQ(edit1->text(), c.textAfter);
  }
}

// Undo is a key that changes the text, in the edit box as in the grid's
// editor: after a post it starts editing, then takes the text back.
TEST_F(DBEditTyping, UndoAfterAPostStartsEditingFirst) {
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  clickOn(edit1);
  edit1->end(false);
  QTest::keyClicks(edit1, "x");
  // Saves М1x and returns to Browse, which makes the box read-only while its undo history remains.
  table2->post();
  ASSERT_EQ(table2->state(), TDataSetState::Browse);
  QTest::keyClick(edit1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit1->text(), "М1");
  EXPECT_EQ(table2->state(), TDataSetState::Edit);
}

TEST_F(DBEditTyping, KeysThatChangeNothingLeaveTheStateAlone) {
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  clickOn(edit1);
  for (Qt::Key key : {Qt::Key_Left, Qt::Key_Home, Qt::Key_End, Qt::Key_Escape})
    QTest::keyClick(edit1, key);
  // Copying uses Ctrl like the paste and cut keys, but it changes no text and so must not start an
  // edit.
  QTest::keyClick(edit1, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
  EXPECT_EQ(edit1->text(), "М1");
}

TEST_F(DBEditTyping, EnterNeitherWritesNorReachesAButton) {
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  // Makes the button a candidate for an Enter that the box lets through; clicks has to stay 0.
  other->setDefault(true);
  tabInto(edit1);
  typeText(edit1, "Z");
  QTest::keyClick(edit1, Qt::Key_Return);
  QTest::keyClick(edit1, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(edit1->modified());
  // Enter leaves Z waiting in the box: it is still marked modified, and the field keeps М1.
  EXPECT_EQ(stockValue("Model"), "М1");
  EXPECT_TRUE(edit1->hasFocus());
}

TEST_F(DBEditTyping, AReadOnlyStockTableIgnoresTypingWithoutAMessage) {
  open({}, {"('Молоко', 'М1', 5, 10.5)"}, true);
  tabInto(edit1);
  typeText(edit1, "xy");
  QTest::keyClick(edit1, Qt::Key_Backspace);
  EXPECT_EQ(edit1->text(), "М1");
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
  // Typing into a read-only table is dropped silently; there is no report, and the text and the
  // state stay as they were.
  EXPECT_TRUE(errors.empty());
}

TEST_F(DBEditTyping, TextFromAnInputMethodFollowsTheRulesOfTypedCharacters) {
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  tabInto(edit2);
  QInputMethodEvent letter;
  // A commit string arrives without a key press, so checking keys alone would let this letter into
  // a number field.
  letter.setCommitString("Ж");
  QApplication::sendEvent(edit2, &letter);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(edit2->text(), "5");
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
  QInputMethodEvent digits;
  // The 5 has been selected since tabInto and the refused letter left it so, which is why 42
  // replaces it and does not give 542 or 425.
  digits.setCommitString("42");
  QApplication::sendEvent(edit2, &digits);
  EXPECT_EQ(table2->state(), TDataSetState::Edit);
  EXPECT_EQ(edit2->text(), "42");
}

TEST_F(DBEditTyping, PasteFromTheContextMenuStartsEditingFirst) {
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  clickOn(edit1);
  edit1->selectAll();
  QApplication::clipboard()->setText("Z9");
  // The menu runs its own event loop: choose Paste once it is up.
  QTimer::singleShot(0, [] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction *action : menu->actions())
      if (action->text().contains("Paste")) {
        // A read-only QLineEdit leaves Paste out of its menu, so the box has to offer it itself
        // while the table is in Browse.
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
      }
    // Ends the menu's event loop; without this the sendEvent below would not return.
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit1->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(edit1, &event);
  EXPECT_EQ(table2->state(), TDataSetState::Edit);
  EXPECT_EQ(edit1->text(), "Z9");
  EXPECT_TRUE(edit1->modified());
}

// A model too long for the box shows its beginning, as a standard edit box
// shows a text it is given, not its end.
TEST_F(DBEditTyping, ALongModelShowsItsBeginningWhenItsRecordComesUp) {
  // 50 wide letters use up the model's whole length and are too long for the box to show.
  const std::string longModel = "'" + std::string(50, 'W') + "'";
  open({"('Молоко', 1)"}, {"('Молоко', " + longModel + ", 5, 10.5)", "('Молоко', 'М1', 5, 10.5)"});
  EXPECT_EQ(edit1->cursorPosition(), 0);
  table2->next();
  // Going to the short model and back loads the long text a second time, so the caret is checked
  // after a move as well as after opening.
  table2->prior();
  EXPECT_EQ(edit1->cursorPosition(), 0);
}
