#pragma once
#include <QAccessibleTextInterface>

// A plain text as a screen reader asks for it: its characters, words,
// sentences and lines by offset (every offset from 0 to the length answers
// at once, see TTextPieces; -2 is the caret's), and one run of attributes
// over the whole text, none of them set.
class TAccessiblePlainText : public QAccessibleTextInterface {
public:
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                           int *endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                       int *endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                          int *endOffset) const override;
  QString attributes(int offset, int *startOffset, int *endOffset) const override;
};

// The text interface of an element that shows a text it does not let the
// user change here (a grid cell, the lookup box's chosen product): the whole
// text, no caret of its own and no selection.
class TAccessibleReadOnlyText : public TAccessiblePlainText {
public:
  void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override { return static_cast<int>(shownText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint &) const override { return -1; }
  void scrollToSubstring(int, int) override {}

protected:
  virtual QString shownText() const = 0;
};
