/*
 * Answers a screen reader's questions about a one-line edit from the live widget and caches none
 * of its text. Reading goes through readerText(), whose length also bounds the offsets passed to
 * clamped(). The three ways to change the text meet in replaceText(), which hands the change to
 * the edit's TReaderEditable side. An edit without that side is not offered as editable text, and
 * a change asked of it does nothing.
 */
#include "ui/accessibility/AccessibleLineEdit.h"

#include "ui/DBEdit.h"
#include "ui/accessibility/Accessibility.h"
#include "ui/accessibility/ReaderEditable.h"

#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

TAccessibleLineEdit::TAccessibleLineEdit(QLineEdit *edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

QLineEdit *TAccessibleLineEdit::edit() const { return static_cast<QLineEdit *>(widget()); }

// A cross-cast from the widget to an interface that QLineEdit knows nothing of, so it is decided
// at run time and gives null for a plain QLineEdit.
TReaderEditable *TAccessibleLineEdit::editable() const { return dynamic_cast<TReaderEditable *>(edit()); }

// The length itself is a valid result, being the caret's place after the last character: with 5
// characters, 9 becomes 5 and -1 becomes 0.
int TAccessibleLineEdit::clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

void *TAccessibleLineEdit::interface_cast(QAccessible::InterfaceType type) {
  switch (type) {
  // The result travels as void *, so the cast to the exact base must happen here: each base sits
  // at its own address within the object.
  case QAccessible::TextInterface: return static_cast<QAccessibleTextInterface *>(this);
  case QAccessible::EditableTextInterface:
    return editable() ? static_cast<QAccessibleEditableTextInterface *>(this) : nullptr;
  default: return QAccessibleWidget::interface_cast(type);
  }
}

// The edit boxes give a reader their field's spoken form of what they show.
QString TAccessibleLineEdit::readerText() const {
  auto *box = dynamic_cast<TDBEdit *>(edit());
  return box ? box->spokenText() : edit()->text();
}

QString TAccessibleLineEdit::text(QAccessible::Text t) const {
  if (t == QAccessible::Value)
    return readerText();
  return QAccessibleWidget::text(t);
}

QAccessible::State TAccessibleLineEdit::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.readOnly = editable() ? !editable()->acceptsTyping() : edit()->isReadOnly();
  state.editable = !state.readOnly;
  state.selectableText = true;
  state.focused = state.focused && !focusTakenByMouse(*edit());
  return state;
}

// -- The text, caret and selection ----------------------------------------------

QString TAccessibleLineEdit::text(int startOffset, int endOffset) const {
  const QString all = readerText();
  const int size = static_cast<int>(all.size());
  // The end is settled first because std::clamp needs its lower bound not above its upper one. In
  // a text of 5 characters, 2 to -1 gives the last three, and 4 to 2 gives an empty string.
  if (endOffset < 0 || endOffset > size)
    endOffset = size;
  startOffset = std::clamp(startOffset, 0, endOffset);
  return all.mid(startOffset, endOffset - startOffset);
}

int TAccessibleLineEdit::characterCount() const { return static_cast<int>(readerText().size()); }

int TAccessibleLineEdit::cursorPosition() const { return clamped(edit()->cursorPosition()); }

void TAccessibleLineEdit::setCursorPosition(int position) { edit()->setCursorPosition(clamped(position)); }

int TAccessibleLineEdit::selectionCount() const { return edit()->hasSelectedText() ? 1 : 0; }

void TAccessibleLineEdit::selection(int selectionIndex, int *startOffset, int *endOffset) const {
  *startOffset = *endOffset = 0;
  // The zeros set above are the answer for an unknown index or no selection, where
  // selectionStart() would give -1.
  if (selectionIndex != 0 || !edit()->hasSelectedText())
    return;
  *startOffset = static_cast<int>(edit()->selectionStart());
  *endOffset = *startOffset + static_cast<int>(edit()->selectionLength());
}

void TAccessibleLineEdit::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void TAccessibleLineEdit::removeSelection(int selectionIndex) {
  if (selectionIndex == 0)
    edit()->deselect();
}

void TAccessibleLineEdit::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0)
    return;
  startOffset = clamped(startOffset);
  endOffset = clamped(endOffset);
  // QLineEdit takes a start and a length, and a negative length selects backwards: 5 to 2 becomes
  // start 5, length -3, with the caret at 2.
  edit()->setSelection(startOffset, endOffset - startOffset);
}

// Where the character is drawn, in screen coordinates: measured from the caret,
// which the edit places itself (alignment, margins, its scroll).
QRect TAccessibleLineEdit::characterRect(int offset) const {
  const QString all = edit()->text();
  if (offset < 0 || offset >= all.size())
    return {};
  const QFontMetrics metrics(edit()->font());
  const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const int caretAt = edit()->cursorPosition();
  // The widths of the text before both places are compared: with the caret at x 40 after 24 pixels
  // of text, a character with 8 pixels before it starts at 40 + 8 - 24 = 24.
  const int x =
      caret.x() + metrics.horizontalAdvance(all.left(offset)) - metrics.horizontalAdvance(all.left(caretAt));
  const QRect character(x, caret.y(), metrics.horizontalAdvance(all.mid(offset, 1)), caret.height());
  return QRect(edit()->mapToGlobal(character.topLeft()), character.size());
}

int TAccessibleLineEdit::offsetAtPoint(const QPoint &point) const {
  const QPoint local = edit()->mapFromGlobal(point);
  // cursorPositionAt() gives the nearest position even for a point outside, hence the test of the
  // rectangle first.
  return edit()->rect().contains(local) ? edit()->cursorPositionAt(local) : -1;
}

// QLineEdit scrolls to keep its caret in view, so the scrolling is done by moving the caret.
void TAccessibleLineEdit::scrollToSubstring(int startIndex, int) { setCursorPosition(startIndex); }

// -- Changes, as typed --------------------------------------------------------------

void TAccessibleLineEdit::deleteText(int startOffset, int endOffset) {
  replaceText(startOffset, endOffset, {});
}

void TAccessibleLineEdit::insertText(int offset, const QString &text) { replaceText(offset, offset, text); }

void TAccessibleLineEdit::replaceText(int startOffset, int endOffset, const QString &text) {
  if (TReaderEditable *target = editable())
    target->changeAsTyped(startOffset, endOffset, text);
}
