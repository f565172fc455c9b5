/*
 * Turns a key press into one grid command in two passes, keeping no state. Keys that mean the same
 * with the editor open or closed are settled first. What is left goes to an open editor or, with
 * the editor closed, is read as column movement or as typing into the cell. PassToEditor doubles
 * as the first pass's mark for a key it did not claim, so callers never receive it while the
 * editor is closed.
 */
#include "ui/GridKeyMap.h"

#include "ui/DBEditHelpers.h"

#include <QKeyEvent>

namespace {

// Keys the grid handles the same whether its editor is open or not.
TGridCommand commonCommand(int key, Qt::KeyboardModifiers mods, bool inEditor) {
  const bool ctrl = mods & Qt::ControlModifier;
  // For Insert or Delete with other modifiers: an open editor still gets the key, while with the
  // editor closed None ends the search before the second pass.
  const TGridCommand otherwise = inEditor ? TGridCommand::PassToEditor : TGridCommand::None;
  switch (key) {
  case Qt::Key_Up: return ctrl ? TGridCommand::TopRow : TGridCommand::PriorRecord;
  case Qt::Key_Down: return ctrl ? TGridCommand::BottomRow : TGridCommand::NextRecord;
  case Qt::Key_PageUp: return ctrl ? TGridCommand::TopRow : TGridCommand::PriorPage;
  case Qt::Key_PageDown: return ctrl ? TGridCommand::BottomRow : TGridCommand::NextPage;
  case Qt::Key_Escape: return TGridCommand::Cancel;
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
    // Tab never leaves the grid, with Ctrl or Alt it does nothing.
    if (ctrl || (mods & Qt::AltModifier))
      return TGridCommand::None;
    return key == Qt::Key_Backtab || (mods & Qt::ShiftModifier) ? TGridCommand::PriorCell
                                                                : TGridCommand::NextCell;
  case Qt::Key_Insert: return mods == Qt::NoModifier ? TGridCommand::InsertRecord : otherwise;
  case Qt::Key_Delete: return mods == Qt::ControlModifier ? TGridCommand::DeleteRecord : otherwise;
  case Qt::Key_Return:
  case Qt::Key_Enter: return TGridCommand::Enter;
  case Qt::Key_F2: return TGridCommand::EditAtEnd;
  default: return TGridCommand::PassToEditor;
  }
}

} // namespace

TGridCommand gridCommandForKey(const QKeyEvent &event, bool inEditor) {
  // Leaving out Qt's keypad flag lets Insert and Delete on the number pad meet the exact modifier
  // comparisons.
  const Qt::KeyboardModifiers mods =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const TGridCommand common = commonCommand(event.key(), mods, inEditor);
  if (common != TGridCommand::PassToEditor || inEditor)
    return common;
  const bool ctrl = mods & Qt::ControlModifier;
  switch (event.key()) {
  case Qt::Key_Left: return ctrl ? TGridCommand::FirstColumn : TGridCommand::PriorColumn;
  case Qt::Key_Right: return ctrl ? TGridCommand::LastColumn : TGridCommand::NextColumn;
  case Qt::Key_Home: return ctrl ? TGridCommand::FirstRecord : TGridCommand::Home;
  case Qt::Key_End: return ctrl ? TGridCommand::LastRecord : TGridCommand::End;
  default: break;
  }
  if (event.key() == Qt::Key_Backspace || typedCharacter(&event) != 0)
    return TGridCommand::TypeIntoCell;
  return TGridCommand::None;
}
