#include "ui/GridInplaceEditor.h"

#include "ui/DBEditHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

TGridInplaceEditor::TGridInplaceEditor(QWidget *parent) : QLineEdit(parent) {
  setFrame(false);
  setContextMenuPolicy(Qt::NoContextMenu); // cut and paste go through the keys only
  setAcceptDrops(false);
  hide();
}

bool TGridInplaceEditor::changeAsTyped(int start, int end, const QString &inserted) {
  if (!mayChange || !mayChange(inserted))
    return false;
  setText(withChange(text(), start, end, inserted));
  return true;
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
  if (changesText(event) && mayChange) {
    // Only a typed character is tested against the field; Backspace, Delete and the
    // clipboard keys carry control codes as their text.
    const char32_t typed = typedCharacter(event);
    if (!mayChange(typed ? QString::fromUcs4(&typed, 1) : QString()))
      return;
  }
  QLineEdit::keyPressEvent(event);
}

// Text composed by an input method arrives without key presses: it passes
// the same test as typed characters.
void TGridInplaceEditor::inputMethodEvent(QInputMethodEvent *event) {
  const QString committed = event->commitString();
  if (!committed.isEmpty() && mayChange && !mayChange(committed)) {
    event->accept();
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

// The middle button pastes the window system's selection.
void TGridInplaceEditor::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() && mayChange &&
      !mayChange(QString())) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TGridInplaceEditor::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  if (onFocusOut)
    onFocusOut(event);
}
