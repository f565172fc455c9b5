#include "ui/GridInplaceEditor.h"

#include <QKeyEvent>

TGridInplaceEditor::TGridInplaceEditor(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  setContextMenuPolicy(Qt::NoContextMenu); // cut and paste go through the keys only
  setAcceptDrops(false);
  hide();
}

bool TGridInplaceEditor::event(QEvent *event) {
  // Tab moves between the grid's cells, never to another control.
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void TGridInplaceEditor::keyPressEvent(QKeyEvent *event) {
  if (onGridKey && onGridKey(event))
    return;
  if (changesText(event) && mayChange && !mayChange(event->text()))
    return;
  QLineEdit::keyPressEvent(event);
}

void TGridInplaceEditor::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  if (onFocusOut)
    onFocusOut(event);
}

bool TGridInplaceEditor::changesText(QKeyEvent *event) {
  if (event == QKeySequence::Paste || event == QKeySequence::Cut || event == QKeySequence::Undo ||
      event == QKeySequence::Redo || event == QKeySequence::DeleteStartOfWord ||
      event == QKeySequence::DeleteEndOfWord || event == QKeySequence::DeleteEndOfLine ||
      event == QKeySequence::DeleteCompleteLine)
    return true;
  switch (event->key()) {
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    return true;
  default:
    break;
  }
  const QString text = event->text();
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return !command && !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127;
}
