// Which key gives which grid command, and which keys change an edit box's text.
#include "ui/DBEditHelpers.h"
#include "ui/GridKeyMap.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// Tables of key presses are checked against two functions: gridCommandForKey, which turns a key
// into a grid command, and changesText, which tells whether a key would alter an edit box's text.
// The events are built by hand and passed straight to the functions, so no widget or focus is
// involved. A KeyCase holds one key press with two expected commands, one for the grid itself and
// one for its open cell editor.
struct KeyCase {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  const char *text;
  TGridCommand inGrid, inEditor;
};

// Qt carries the key code and the typed text separately, so a case gives both. The text is read as
// UTF-8 because some cases type Cyrillic letters.
QKeyEvent press(const KeyCase &c) {
  return QKeyEvent(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
}

// Moves between records and cells give the same command in both places, while keys a text box
// needs, such as Left or Home, go to the editor when it is open. None and PassToEditor differ:
// Ctrl+Tab is None even in the editor, whereas F5 is passed on. Typing is recognised by the text,
// not the key code: Key_unknown with "Ж" starts typing. Backspace does so too, but Ctrl+A, whose
// text is also a control character, does not.
TEST(GridKeyMap, GivesEachKeyItsCommandInTheGridAndInItsEditor) {
  using C = TGridCommand;
  const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                              alt = Qt::AltModifier;
  const KeyCase cases[] = {
      {Qt::Key_Up, none, "", C::PriorRecord, C::PriorRecord},
      {Qt::Key_Down, none, "", C::NextRecord, C::NextRecord},
      {Qt::Key_Up, ctrl, "", C::TopRow, C::TopRow},
      {Qt::Key_Down, ctrl, "", C::BottomRow, C::BottomRow},
      {Qt::Key_PageUp, none, "", C::PriorPage, C::PriorPage},
      {Qt::Key_PageDown, none, "", C::NextPage, C::NextPage},
      {Qt::Key_PageUp, ctrl, "", C::TopRow, C::TopRow},
      {Qt::Key_PageDown, ctrl, "", C::BottomRow, C::BottomRow},
      {Qt::Key_Tab, none, "\t", C::NextCell, C::NextCell},
      {Qt::Key_Tab, shift, "", C::PriorCell, C::PriorCell},
      {Qt::Key_Backtab, shift, "", C::PriorCell, C::PriorCell},
      {Qt::Key_Tab, ctrl, "", C::None, C::None},
      {Qt::Key_Tab, alt, "", C::None, C::None},
      {Qt::Key_Escape, none, "", C::Cancel, C::Cancel},
      {Qt::Key_Return, none, "\r", C::Enter, C::Enter},
      {Qt::Key_Enter, none, "\r", C::Enter, C::Enter},
      {Qt::Key_F2, none, "", C::EditAtEnd, C::EditAtEnd},
      {Qt::Key_Insert, none, "", C::InsertRecord, C::InsertRecord},
      {Qt::Key_Insert, shift, "", C::None, C::PassToEditor}, // pastes in the editor
      {Qt::Key_Delete, ctrl, "", C::DeleteRecord, C::DeleteRecord},
      {Qt::Key_Delete, none, "", C::None, C::PassToEditor},
      {Qt::Key_Left, none, "", C::PriorColumn, C::PassToEditor},
      {Qt::Key_Right, none, "", C::NextColumn, C::PassToEditor},
      {Qt::Key_Left, ctrl, "", C::FirstColumn, C::PassToEditor},
      {Qt::Key_Right, ctrl, "", C::LastColumn, C::PassToEditor},
      {Qt::Key_Home, none, "", C::Home, C::PassToEditor},
      {Qt::Key_End, none, "", C::End, C::PassToEditor},
      {Qt::Key_Home, ctrl, "", C::FirstRecord, C::PassToEditor},
      {Qt::Key_End, ctrl, "", C::LastRecord, C::PassToEditor},
      {Qt::Key_A, none, "a", C::TypeIntoCell, C::PassToEditor},
      {Qt::Key_unknown, none, "Ж", C::TypeIntoCell, C::PassToEditor},
      {Qt::Key_Backspace, none, "\b", C::TypeIntoCell, C::PassToEditor},
      {Qt::Key_A, ctrl, "\x01", C::None, C::PassToEditor},
      {Qt::Key_F5, none, "", C::None, C::PassToEditor},
  };
  for (const KeyCase &c : cases) {
    // The same event serves both calls, so a different command can come only from the flag that
    // says the editor is open.
    const QKeyEvent event = press(c);
    EXPECT_EQ(gridCommandForKey(event, false), c.inGrid)
        << QKeySequence(c.key | c.mods).toString().toStdString();
    EXPECT_EQ(gridCommandForKey(event, true), c.inEditor)
        << QKeySequence(c.key | c.mods).toString().toStdString() << " in the editor";
  }
}

// Neither the key's text nor its absence decides the answer. Delete and Shift+Insert carry no text
// here yet change the box, while Return and Ctrl+C carry a control character and do not. Among the
// Ctrl shortcuts, paste, cut and undo count as changes; copy and select all do not.
TEST(ChangesText, TypedCharactersAndTheEditingKeysDoMovingKeysDoNot) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char *text;
    bool changes;
  } cases[] = {
      {Qt::Key_X, Qt::NoModifier, "x", true},          {Qt::Key_V, Qt::ShiftModifier, "V", true},
      {Qt::Key_unknown, Qt::NoModifier, "ё", true},    {Qt::Key_Backspace, Qt::NoModifier, "\b", true},
      {Qt::Key_Delete, Qt::NoModifier, "", true},      {Qt::Key_V, Qt::ControlModifier, "\x16", true},
      {Qt::Key_X, Qt::ControlModifier, "\x18", true},  {Qt::Key_Insert, Qt::ShiftModifier, "", true},
      {Qt::Key_Z, Qt::ControlModifier, "\x1a", true},  {Qt::Key_Backspace, Qt::ControlModifier, "", true},
      {Qt::Key_C, Qt::ControlModifier, "\x03", false}, {Qt::Key_A, Qt::ControlModifier, "\x01", false},
      {Qt::Key_Insert, Qt::NoModifier, "", false},     {Qt::Key_Left, Qt::NoModifier, "", false},
      {Qt::Key_Home, Qt::ShiftModifier, "", false},    {Qt::Key_Return, Qt::NoModifier, "\r", false},
  };
  for (const Case &c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
    EXPECT_EQ(changesText(&event), c.changes) << QKeySequence(c.key | c.mods).toString().toStdString();
  }
}

} // namespace
