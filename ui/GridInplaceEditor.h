#pragma once
#include "ui/accessibility/ReaderEditable.h"

#include <QLineEdit>

#include <functional>

// The grid's in-place editor: a plain one-line edit over the current cell.
// Keys that belong to the grid go to onGridKey; every change of the text
// first passes mayChange (given the typed characters, or an empty text for other changes).
class TGridInplaceEditor : public QLineEdit, public TReaderEditable {
public:
  explicit TGridInplaceEditor(QWidget *parent);

  std::function<bool(QKeyEvent *)> onGridKey;   // true: the grid handled the key
  std::function<bool(QString typed)> mayChange; // false: drop the change
  std::function<bool()> changeable;             // whether a change could be taken, asking nothing
  std::function<void(QFocusEvent *)> onFocusOut;

  // A screen reader's change, tested by mayChange as typed text is.
  bool changeAsTyped(int start, int end, const QString &text) override;
  bool acceptsTyping() const override { return changeable ? changeable() : !isReadOnly(); }

protected:
  bool event(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
};
