// Push buttons: the keys and the mouse press that click them, and the
// five command buttons of the main window acting on Table2 only in the
// state each is meant for.
#include "data/Exceptions.h"
#include "tests/ui/support/DialogAnswer.h"
#include "tests/ui/support/Keys.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <QLineEdit>

#include <functional>

// Each case gets its own window and button, so the click count starts at zero and no focus or
// pressed state carries over from the key before.
TEST(Button, SpaceAndPlainEnterClickTheFocusedButton) {
  struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int clicks;
  };
  // Keypad Enter arrives with KeypadModifier set, so that modifier has to be let through, while
  // Shift, Ctrl or Alt with Return must give 0 clicks.
  const KeyCase cases[] = {
      {Qt::Key_Space, Qt::NoModifier, 1},       {Qt::Key_Return, Qt::NoModifier, 1},
      {Qt::Key_Enter, Qt::KeypadModifier, 1},   {Qt::Key_Return, Qt::ShiftModifier, 0},
      {Qt::Key_Return, Qt::ControlModifier, 0}, {Qt::Key_Return, Qt::AltModifier, 0},
      {Qt::Key_Escape, Qt::NoModifier, 0},      {Qt::Key_A, Qt::NoModifier, 0},
  };
  for (const KeyCase &c : cases) {
    QWidget window;
    auto *button = new TButton(&window);
    int clicks = 0;
    button->onClick = [&clicks] { ++clicks; };
    window.show();
    button->setFocus();
    QTest::keyClick(button, c.key, c.modifiers);
    EXPECT_EQ(clicks, c.clicks) << "key " << c.key << " modifiers " << c.modifiers;
    EXPECT_TRUE(button->isEnabled());
  }
}

TEST(Button, AMousePressTakesTheFocusFirstAndIsDroppedWhenTheFocusIsRefused) {
  QWidget window;
  auto *edit = new QLineEdit(&window);
  auto *button = new TButton(&window);
  // New child widgets all start at the window's top left corner; 40 pixels down, the button no
  // longer lies over the edit.
  button->move(0, 40);
  int clicks = 0;
  button->onClick = [&clicks] { ++clicks; };
  window.show();
  QApplication::setActiveWindow(&window);
  // A widget has the keyboard focus only in the active window, so without this wait the hasFocus
  // checks and the FocusOut event below could fail to come about.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  edit->setFocus();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button->hasFocus());

  // A control that takes the focus back as it is left keeps the button from acting.
  struct Refusing : QObject {
    QLineEdit *edit;
    explicit Refusing(QLineEdit *e) : edit(e) {}
    // FocusOut reaches the filter while the focus is already on its way to the button, and
    // setFocus pulls it back. Returning false still lets the edit handle the event itself.
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::FocusOut)
        edit->setFocus(Qt::OtherFocusReason);
      return false;
    }
  } refusing(edit);
  edit->setFocus();
  // Installed once the edit has the focus and removed right after the click, so just this one
  // focus change is turned back.
  edit->installEventFilter(&refusing);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  edit->removeEventFilter(&refusing);
  // The count is still the 1 from the first click: the second press ran no handler, and the button
  // is not left drawn as pressed.
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_FALSE(button->isDown());
}

TEST(Button, AFailureInTheHandlerGoesToTheErrorReporter) {
  std::vector<std::string> reported;
  // The reporter holds a reference to the local vector, so it has to be taken out again before the
  // test returns.
  setErrorReporter([&reported](const std::exception &e) { reported.push_back(e.what()); });
  TButton button;
  button.onClick = [] { throw EDatabaseError("Table2: Dataset not in edit or insert mode"); };
  // The exception must not come out of click(): it would end the test here and leave the reporter
  // set.
  button.click();
  setErrorReporter(nullptr);
  EXPECT_EQ(reported, std::vector<std::string>{"Table2: Dataset not in edit or insert mode"});
}

namespace {
class CommandButtons : public MainWindowFixture {
protected:
  void SetUp() override {
    // The tests rely on these rows: the first one is current after the start, its quantity 5 is
    // column 2 of storedStock(), and deleting it leaves Хлеб.
    start({"('Молоко', 1)", "('Хлеб', 2)"}, {"('Молоко', 'М1', 5, 10.5)", "('Хлеб', 'Батон', 3, 25.5)"});
  }
  std::vector<TButton *> buttons() const {
    return {form->InsertButton, form->EditButton, form->PostButton, form->CancelButton, form->DeleteButton};
  }
};
} // namespace

TEST_F(CommandButtons, ClicksInAStateThatDoesNotSuitTheButtonDoNothing) {
  click(form->PostButton);
  click(form->CancelButton);
  EXPECT_EQ(state(), TDataSetState::Browse);

  // Both editing states are tried through member pointers. Post and Cancel are left out of the
  // inner loop because they do act in these states.
  for (auto enter : {&TDataSet::edit, &TDataSet::insert}) {
    (form->Table2->*enter)();
    const TDataSetState editing = state();
    for (TButton *button : {form->InsertButton, form->EditButton, form->DeleteButton}) {
      click(button);
      EXPECT_EQ(state(), editing) << button->objectName().toStdString();
    }
    // Back to browse, so that insert() in the second pass does not start from an open edit.
    form->Table2->cancel();
  }
  // Nor does any button act on a closed table.
  form->Table2->close();
  for (TButton *button : buttons())
    click(button);
  EXPECT_EQ(state(), TDataSetState::Inactive);

  // The refusals are silent: no question, no error box and no row changed.
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(storedStock().size(), 2u);
  // A disabled button would pass the checks above too; this shows that the clicks were ignored by
  // buttons that are still enabled.
  for (TButton *button : buttons())
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(CommandButtons, InsertEditPostAndCancelMoveTable2BetweenItsStates) {
  click(form->InsertButton);
  EXPECT_EQ(state(), TDataSetState::Insert);
  click(form->CancelButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  click(form->EditButton);
  EXPECT_EQ(state(), TDataSetState::Edit);
  click(form->PostButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_TRUE(errors.empty());
}

TEST_F(CommandButtons, DeleteAsksAndDeletesOnlyOnYes) {
  struct Answer {
    int result;
    std::size_t left;
  };
  // The cases share one table, so the refusals come first: 2 rows stay after No and after Cancel,
  // and Yes then leaves 1.
  for (const Answer &a : {Answer{mrNo, 2}, Answer{mrCancel, 2}, Answer{mrYes, 1}}) {
    answer = a.result;
    click(form->DeleteButton);
    EXPECT_EQ(storedStock().size(), a.left) << a.result;
  }
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0].message, "Вы действительно хотите удалить запись?");
  EXPECT_EQ(questions[0].type, TMsgDlgType::Confirmation);
  EXPECT_EQ(questions[0].buttons, mbYes | mbNo);
  EXPECT_EQ(questions[0].helpContext, 0);
  EXPECT_EQ(storedStock()[0][0], "Хлеб");
}

// A table that cannot be changed (a role that may only read it, a file no
// one may write) refuses each change at once: Удалить asks nothing first.
TEST_F(CommandButtons, OnATableThatCannotBeChangedEveryButtonRefusesAtOnce) {
  form->Table2->close();
  form->Table2->setReadOnly(true);
  form->Table2->open();
  const auto stored = storedStock();
  struct Case {
    TButton *button;
    const char *failure; // how the error box begins
  };
  for (const Case &c : {Case{form->InsertButton, "Table2: Cannot modify a read-only dataset"},
                        Case{form->EditButton, "Table2: Cannot modify a read-only dataset"},
                        Case{form->DeleteButton, "Table is read only"}}) {
    // Emptied for each button, so that a size of 1 means this click failed exactly once.
    errors.clear();
    click(c.button);
    ASSERT_EQ(errors.size(), 1u) << c.failure;
    // rfind with position 0 can match only at the very start, which makes this a "begins with"
    // test; the message may go on after the prefix.
    EXPECT_EQ(errors[0].rfind(c.failure, 0), 0u) << errors[0];
    EXPECT_EQ(state(), TDataSetState::Browse);
  }
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(storedStock(), stored);
}

TEST_F(CommandButtons, AfterTypingDeleteDoesNothingUntilSavedOrAbandoned) {
  form->DBEdit1->setFocus(Qt::TabFocusReason);
  typeText(form->DBEdit1, "X");
  EXPECT_EQ(state(), TDataSetState::Edit);
  click(form->DeleteButton);
  EXPECT_TRUE(questions.empty());
  click(form->CancelButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  click(form->DeleteButton);
  // Only the question is counted here; what becomes of the record is left to the delete test
  // above.
  EXPECT_EQ(questions.size(), 1u);
}

TEST_F(CommandButtons, EnterAndEscInAnEntryControlPressNoButton) {
  form->DBEdit2->setFocus(Qt::TabFocusReason);
  typeText(form->DBEdit2, "7");
  QTest::keyClick(form->DBEdit2, Qt::Key_Return);
  // Post or Cancel would have brought the table back to Browse, so a state that is still Edit
  // shows that neither key reached a button.
  EXPECT_EQ(state(), TDataSetState::Edit);
  QTest::keyClick(form->DBEdit2, Qt::Key_Escape);
  EXPECT_EQ(state(), TDataSetState::Edit);
  EXPECT_TRUE(form->DBEdit2->hasFocus());
}

TEST_F(CommandButtons, ARefusedQuantityKeepsTheFocusAndNoButtonActs) {
  // Focus taken with the Tab reason selects the text, so the typed 40000 replaces the stored 5
  // instead of being joined to it.
  form->DBEdit2->setFocus(Qt::TabFocusReason);
  typeText(form->DBEdit2, "40000");
  // 40000 is above the field's limit of 32767. Each press tries to take the focus, the box refuses
  // to let it go, and the button does not act, not even Cancel. Each press reports one error,
  // hence two in all.
  for (TButton *button : {form->PostButton, form->CancelButton}) {
    click(button);
    EXPECT_EQ(state(), TDataSetState::Edit) << button->objectName().toStdString();
    EXPECT_TRUE(form->DBEdit2->hasFocus());
    // The refused text is kept and selected, so the next typing replaces it.
    EXPECT_EQ(form->DBEdit2->selectedText(), "40000");
  }
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            "40000 is not a valid value for field 'Количество'. The allowed range is -32768 to 32767");
  EXPECT_EQ(storedStock()[0][2], "5");

  // Corrected text lets the next press act.
  form->DBEdit2->selectAll();
  typeText(form->DBEdit2, "12");
  click(form->PostButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_EQ(storedStock()[0][2], "12");
}

TEST_F(CommandButtons, EscInARefusedQuantityMakesTheButtonsUsableAgain) {
  form->DBEdit2->setFocus(Qt::TabFocusReason);
  typeText(form->DBEdit2, "40000");
  click(form->CancelButton);
  ASSERT_TRUE(form->DBEdit2->hasFocus());
  // With 5 back in the box the focus can leave, so the second press of Cancel acts and adds no
  // error to the one from the first press.
  QTest::keyClick(form->DBEdit2, Qt::Key_Escape); // gives the field's value back
  EXPECT_EQ(form->DBEdit2->text(), "5");
  click(form->CancelButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_TRUE(form->CancelButton->hasFocus());
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(storedStock()[0][2], "5");
}

// "Удалить" with the real dialog answered by keys: the record goes only on
// Yes, and the window and the button have the focus again afterwards.
TEST_F(CommandButtons, TheRealConfirmationAnsweredByKeys) {
  // With the hook gone, DeleteButton opens the real dialog instead of taking the fixture's answer.
  setMessageDialogHook(nullptr);
  struct Answer {
    const char *what;
    std::function<void(TMessageDialog &)> answer;
    std::size_t left;
  };
  const auto keyClick = [](Qt::Key key) {
    // The focused widget is looked up when the answer runs, with the dialog open, not when the
    // table of cases is built.
    return [key](TMessageDialog &) { QTest::keyClick(QApplication::focusWidget(), key); };
  };
  // The order matters because the cases share the stock: three refusals keep 2 rows, Enter deletes
  // one since Yes has the focus from the start, and Y deletes the last.
  const Answer answers[] = {
      {"Esc", keyClick(Qt::Key_Escape), 2},
      {"N", keyClick(Qt::Key_N), 2},
      {"closed", [](TMessageDialog &d) { d.close(); }, 2},
      {"Enter at once", keyClick(Qt::Key_Return), 1},
      {"Y", keyClick(Qt::Key_Y), 0},
  };
  for (const Answer &a : answers) {
    bool asked = false;
    // The answer has to be arranged before the click, as the question is asked and answered while
    // click() runs.
    answerNextDialog([&a, &asked](TMessageDialog &dialog) {
      asked = true;
      if (QApplication::focusWidget() == dialog.button(mbYes))
        a.answer(dialog);
      else
        ADD_FAILURE() << a.what << ": Yes has not the focus";
    });
    click(form->DeleteButton);
    // A dialog that did not open would also leave 2 rows, so the row count alone could not prove
    // the first three cases.
    EXPECT_TRUE(asked) << a.what;
    EXPECT_EQ(storedStock().size(), a.left) << a.what;
    // Activation comes back from the window system with a delay after the dialog closes, and the
    // focus can be checked only once the window is active again.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), form->DeleteButton) << a.what;
  }
  EXPECT_TRUE(errors.empty());
}

using CommandButtonsOnEmptyStock = MainWindowFixture;

TEST_F(CommandButtonsOnEmptyStock, EditInsertsAndDeleteAsksThenFails) {
  start({"('Молоко', 1)"}, {});
  click(form->EditButton);
  // With no record to edit, the edit button opens a new one, so the state is Insert and not Edit.
  EXPECT_EQ(state(), TDataSetState::Insert);
  click(form->CancelButton);

  answer = mrNo;
  click(form->DeleteButton);
  EXPECT_TRUE(errors.empty());
  // The question comes before the check for an empty table: No ends without an error, and only Yes
  // reaches the delete that fails. That makes two questions but one error.
  answer = mrYes;
  click(form->DeleteButton);
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(errors, std::vector<std::string>{"Table2: Cannot perform this operation on an empty dataset"});
  EXPECT_EQ(state(), TDataSetState::Browse);
}
