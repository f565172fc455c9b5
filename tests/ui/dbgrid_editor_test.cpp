// The in-place editor: opening it, typing, writing the text, the two stages of Esc, refused input.
#include "tests/ui/DBGridHost.h"

#include "data/Field.h"

#include <QClipboard>
#include <QInputMethodEvent>

using EditorTest = DBGridHost;

TEST_F(EditorTest, ALetterReplacesTheTextAndEscUndoesInTwoStages) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  type("Д");
  ASSERT_TRUE(grid->editorOpen());
  EXPECT_EQ(editorText(), "Д");
  EXPECT_EQ(table->state(), TDataSetState::Edit);
  // The first Esc closes the editor and drops Д, but the table stays in Edit; the second reaches
  // the grid and cancels the edit.
  key(Qt::Key_Escape);
  EXPECT_FALSE(grid->editorOpen());
  EXPECT_EQ(table->state(), TDataSetState::Edit);
  EXPECT_EQ(current("Naim"), "Арбуз");
  key(Qt::Key_Escape);
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(EditorTest, BackspaceOpensTheEditorAndDeleteKeysAndPasteAreNoCharactersToRefuse) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  key(Qt::Key_Backspace);
  ASSERT_TRUE(grid->editorOpen());
  // Backspace on a closed cell clears the whole text, not just its last letter.
  EXPECT_EQ(editorText(), "");
  EXPECT_EQ(table->state(), TDataSetState::Edit);
  key(Qt::Key_Escape);
  key(Qt::Key_Escape);
  // Keys that change the text without typing are no characters to test, even in a number column.
  key(Qt::Key_Right);
  key(Qt::Key_Backspace);
  EXPECT_EQ(editorText(), "");
  // The clearing can be undone in the editor it opened, so the cell's 1 comes back.
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editorText(), "1");
  key(Qt::Key_A, Qt::ControlModifier);
  key(Qt::Key_Delete);
  EXPECT_EQ(editorText(), "");
  QGuiApplication::clipboard()->setText("42");
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editorText(), "42");
  // A beep would mean that one of these keys had been tested as a character for the number column.
  EXPECT_EQ(beeps, 0);
}

TEST_F(EditorTest, F2PutsTheCaretAtTheEndAndTypingAppends) {
  openProducts({"('Арбуз', 1)"});
  key(Qt::Key_F2);
  ASSERT_TRUE(grid->editorOpen());
  EXPECT_FALSE(grid->editor()->hasSelectedText());
  // Арбуз has five letters, so position 5 is the end and ик is appended to it.
  EXPECT_EQ(grid->editor()->cursorPosition(), 5);
  type("ик");
  EXPECT_EQ(editorText(), "Арбузик");
}

TEST_F(EditorTest, EnterSelectsThenWritesWithoutPosting) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  key(Qt::Key_Right);
  // The first Enter opens the editor with the text selected, so 7 replaces 1; the second writes 7
  // into the field and closes the editor.
  key(Qt::Key_Return);
  ASSERT_TRUE(grid->editorOpen());
  EXPECT_EQ(grid->editor()->selectedText(), "1");
  type("7");
  key(Qt::Key_Return);
  EXPECT_FALSE(grid->editorOpen());
  EXPECT_EQ(table->state(), TDataSetState::Edit);
  EXPECT_EQ(current("NSklad"), "7");
  EXPECT_EQ(stored("SELECT NSklad FROM NAIM WHERE Naim = 'Арбуз'"), "1");
  // Moving to another record posts the edit, which is when the stored value changes from 1 to 7.
  key(Qt::Key_Down);
  EXPECT_EQ(stored("SELECT NSklad FROM NAIM WHERE Naim = 'Арбуз'"), "7");
}

TEST_F(EditorTest, ARefusedCharacterBeepsAndStartsNoEdit) {
  openProducts({"('Арбуз', 1)"});
  key(Qt::Key_Right);
  type("ж");
  EXPECT_EQ(beeps, 1);
  ASSERT_TRUE(grid->editorOpen());
  // The editor opens with the old text; the refused character neither replaces it nor starts an
  // edit.
  EXPECT_EQ(editorText(), "1");
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  // Ctrl with Alt is the AltGr of some keyboards: it types, and is tested the same way.
  QTest::sendKeyEvent(QTest::Click, grid->editor(), Qt::Key_unknown, QStringLiteral("€"),
                      Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(editorText(), "1");
}

TEST_F(EditorTest, TextIsLimitedToTheStringSize) {
  openProducts({"('Арбуз', 1)"});
  type(QString(25, QChar(u'я')));
  // 25 letters are typed and the field takes 20, so the last five are dropped.
  EXPECT_EQ(editorText().size(), 20);
}

TEST_F(EditorTest, ARefusedTextKeepsTheCellTheValueAndTheRecord) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  key(Qt::Key_Right);
  // Each digit passes the character test; the number is refused when the editor tries to write it.
  type("99999");
  key(Qt::Key_Return);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(grid->editorOpen());
  EXPECT_EQ(editorText(), "99999");
  EXPECT_EQ(current("NSklad"), "1");
  // Down and Tab must write the text before they move, so each gives one more report and stays in
  // the cell.
  key(Qt::Key_Down);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(current("Naim"), "Арбуз");
  key(Qt::Key_Tab);
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_EQ(grid->currentColumn(), 1);
  // The first Esc drops the text, the second the edit.
  key(Qt::Key_Escape);
  key(Qt::Key_Escape);
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  key(Qt::Key_Down);
  EXPECT_EQ(current("Naim"), "Банан");
}

TEST_F(EditorTest, APostWritesThePendingCellText) {
  openProducts({"('Арбуз', 1)"});
  key(Qt::Key_Right);
  type("5");
  // The editor is still open, so the post has to collect the 5 from it first.
  table->post();
  EXPECT_EQ(stored("SELECT NSklad FROM NAIM"), "5");
  EXPECT_EQ(table->state(), TDataSetState::Browse);
}

TEST_F(EditorTest, TheFocusRequestOpensTheEditorOnTheField) {
  openStock({"('Арбуз', 'А1', 1, 2)"});
  // Puts the focus outside the grid, so that only the request can bring it in.
  other->setFocus();
  EXPECT_TRUE(source.notifyFocusControl(table->fieldByName("Kolvo")));
  // Columns count from 0, which makes Kolvo, after the name and the model, number 2.
  EXPECT_EQ(grid->currentColumn(), 2);
  ASSERT_TRUE(grid->editorOpen());
  EXPECT_TRUE(grid->editor()->hasFocus());
  EXPECT_EQ(editorText(), "1");
}

TEST_F(EditorTest, ResizingTheGridKeepsTheTypedText) {
  openProducts({"('Арбуз', 1)", "('Банан', 2)"});
  type("Дыня");
  grid->resize(grid->width(), grid->height() + 60);
  ASSERT_TRUE(grid->editorOpen());
  EXPECT_EQ(editorText(), "Дыня");
  // The editor has to stay on its cell after the new layout, with the typed text kept.
  EXPECT_EQ(grid->editor()->geometry(), grid->cellRect(table->currentRow(), 0));
}

TEST_F(EditorTest, TypingIntoAnEmptyTableStartsANewRecord) {
  openProducts({});
  type("Арбуз");
  EXPECT_EQ(table->state(), TDataSetState::Insert);
  // Leaving the new record writes the text and posts it, and the empty NSklad raises no error.
  key(Qt::Key_Down);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(stored("SELECT Naim FROM NAIM"), "Арбуз");
}

TEST_F(EditorTest, TextFromAnInputMethodPassesTheSameTestsAsTypedText) {
  openProducts({"('Арбуз', 1)"});
  auto commit = [this](const QString &text) {
    QInputMethodEvent event(QString(), {});
    event.setCommitString(text);
    QApplication::sendEvent(grid->editor(), &event);
  };
  key(Qt::Key_Right);
  key(Qt::Key_F2);
  commit("4ж"); // one refused character refuses the whole text
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(editorText(), "1");
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  // Left does not leave the cell while the editor is open, so ик is still tested for the number
  // column and refused with a single beep.
  key(Qt::Key_Left);
  commit("ик");
  EXPECT_EQ(beeps, 2);
  // Closes the editor, so that the next Left moves the grid to the name column.
  key(Qt::Key_Escape);
  key(Qt::Key_Left);
  key(Qt::Key_F2);
  commit("ик");
  EXPECT_EQ(editorText(), "Арбузик");
  EXPECT_EQ(table->state(), TDataSetState::Edit);
  key(Qt::Key_Return);
  EXPECT_EQ(current("Naim"), "Арбузик");
}

TEST_F(EditorTest, AReadOnlyGridTakesNoTextFromAnInputMethod) {
  openStock({"('Арбуз', 'А1', 1, 2)"});
  // F2 opens the editor even in a read-only grid, so the editor itself has to turn the text away.
  key(Qt::Key_F2);
  QInputMethodEvent event(QString(), {});
  event.setCommitString("ик");
  QApplication::sendEvent(grid->editor(), &event);
  EXPECT_EQ(editorText(), "Арбуз");
  EXPECT_EQ(table->state(), TDataSetState::Browse);
}
