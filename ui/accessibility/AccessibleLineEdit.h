#pragma once
#include "ui/accessibility/AccessibleText.h"

#include <QAccessibleWidget>

class QLineEdit;
class TReaderEditable;

// What a screen reader sees of the program's one-line edits (the edit boxes
// and the grid's in-place editor): an editable text named after its field,
// whose text, caret and selection are the edit's own (an edit box that shows
// its field's display text gives the spoken form of it instead, see TDBEdit). Every piece of the text
// answers (TAccessiblePlainText); changes made through the reader go through
// the edit's own rules (TReaderEditable).
class TAccessibleLineEdit : public QAccessibleWidget,
                            public TAccessiblePlainText,
                            public QAccessibleEditableTextInterface {
public:
  explicit TAccessibleLineEdit(QLineEdit *edit);

  // -- QAccessibleInterface ------------------------------------------------
  void *interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;

  // -- QAccessibleTextInterface --------------------------------------------
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  int selectionCount() const override;
  void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint &point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;

  // -- QAccessibleEditableTextInterface ------------------------------------
  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString &text) override;
  void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
  QLineEdit *edit() const;
  QString readerText() const;
  TReaderEditable *editable() const;
  int clamped(int offset) const;
};
