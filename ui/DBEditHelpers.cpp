/*
 * Decides what a key press means to an entry control, and holds its alignment and focus rules.
 * changesText tests the editing shortcuts and keys first and leaves the rest to typedCharacter, so
 * a key that types a character counts as a change.
 */
#include "ui/DBEditHelpers.h"

#include <QKeyEvent>
#include <QWidget>

char32_t typedCharacter(const QKeyEvent *event) {
  // Ctrl or Alt with a letter is a command, not a character (both together
  // are the AltGr of some keyboards, which types).
  const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
  if (held == Qt::ControlModifier || held == Qt::AltModifier)
    return 0;
  const QList<uint> text = event->text().toUcs4();
  // Codes below 32 and 0x7f are control characters, which keys such as Backspace and Delete can
  // carry as their text. Only the first code point is looked at.
  return !text.isEmpty() && text.front() >= 32 && text.front() != 0x7f ? text.front() : 0;
}

bool changesText(const QKeyEvent *event) {
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
      event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
      event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord) ||
      event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine))
    return true;
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (event->key()) {
  case Qt::Key_Backspace:
  case Qt::Key_Delete: return true;
  case Qt::Key_Insert: // pasting, whatever the platform's own keys are
    return mods == Qt::ShiftModifier;
  case Qt::Key_V:
  case Qt::Key_X:
    // Ctrl+V and Ctrl+X count even where the platform's own shortcuts differ. Other combinations
    // go on to the character test, so a plain V still counts as typed.
    if (mods == Qt::ControlModifier)
      return true;
    break;
  default: break;
  }
  return typedCharacter(event) != 0;
}

Qt::Alignment qtAlignment(TAlignment alignment) {
  switch (alignment) {
  case TAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
  case TAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
  case TAlignment::Left: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

bool takeFocusOnRequest(QWidget &control) {
  // isVisible() is also false while a parent is hidden, so a control on a hidden page declines the
  // request.
  if (!control.isVisible() || !control.isEnabled())
    return false;
  control.setFocus(Qt::OtherFocusReason);
  return true;
}
