/*
 * Answers for a single cell or column header of the grid's table. They keep little more than their
 * position and ask the table for the rest, so a cell shows whatever record stands at its row now.
 * While the in-place editor is open on a cell, text requests are handed to the editor's own
 * interface. A retired cell no longer looks at its position for text, place or state, since
 * something else may stand there.
 */
#include "ui/accessibility/AccessibleGridCell.h"

#include "ui/DBGrid.h"
#include "ui/accessibility/Accessibility.h"
#include "ui/accessibility/AccessibleGrid.h"

#include <QLineEdit>

TAccessibleGridCell::TAccessibleGridCell(TAccessibleGrid *table, int row, int column)
    : table_(table), row_(row), column_(column), shownText_(*this) {}

bool TAccessibleGridCell::isValid() const {
  // Valid as long as the table, whatever the row count is now: a reader may still ask about the
  // cell it has just left.
  if (retired_)
    return table_->isValid();
  return table_->isValid() && column_ >= 0 && column_ < table_->columnCount() && row_ >= 0 &&
         row_ < table_->rowCount();
}

QWindow *TAccessibleGridCell::window() const { return table_->window(); }
QAccessibleInterface *TAccessibleGridCell::parent() const { return table_; }
QAccessibleInterface *TAccessibleGridCell::table() const { return table_; }

QString TAccessibleGridCell::text(QAccessible::Text t) const {
  if (retired_)
    return {};
  switch (t) {
  case QAccessible::Name:
  case QAccessible::Value: return table_->cellText(row_, column_);
  default: return {};
  }
}

QRect TAccessibleGridCell::rect() const {
  const int shown = retired_ ? -1 : table_->shownRow(row_);
  return shown < 0 ? QRect() : table_->screenRect(table_->grid()->cellRect(shown, column_));
}

QAccessible::State TAccessibleGridCell::state() const {
  QAccessible::State state;
  if (retired_) {
    state.invisible = state.offscreen = true;
    return state;
  }
  TDBGrid *grid = table_->grid();
  const bool current = table_->isCurrent(row_, column_);
  const TField *field = grid->columnField(column_);
  state.focusable = state.selectable = true;
  state.selected = current;
  // Needs the current cell, the focus in the grid or its editor, and no mouse press still waiting
  // for a key.
  state.focused = current && table_->focusWithin() && !focusTakenByMouse(*grid);
  state.editable = !grid->readOnly() && field != nullptr;
  state.readOnly = !state.editable;
  // A record scrolled out of sight but still in the window is only offscreen; one outside the
  // window is invisible too.
  if (table_->shownRow(row_) < 0) {
    state.offscreen = true;
    state.invisible = table_->windowRow(row_) < 0;
  }
  return state;
}

// The text is the editor's while it is open on this cell (its caret, its
// selection), and changes go to it; otherwise the cell's text, read only.
void *TAccessibleGridCell::interface_cast(QAccessible::InterfaceType type) {
  // Looked up at each request, because the editor opens and closes during the cell's life.
  QLineEdit *editor = retired_ ? nullptr : table_->editorOn(row_, column_);
  QAccessibleInterface *edit = editor ? QAccessible::queryAccessibleInterface(editor) : nullptr;
  switch (type) {
  case QAccessible::TableCellInterface: return static_cast<QAccessibleTableCellInterface *>(this);
  case QAccessible::TextInterface:
    // The cast to the text interface comes before the conversion to void, so the caller gets the
    // address it expects.
    return edit ? edit->textInterface() : static_cast<QAccessibleTextInterface *>(&shownText_);
  case QAccessible::EditableTextInterface: return edit ? edit->editableTextInterface() : nullptr;
  default: return nullptr;
  }
}

bool TAccessibleGridCell::isSelected() const { return !retired_ && table_->isCurrent(row_, column_); }

QList<QAccessibleInterface *> TAccessibleGridCell::columnHeaderCells() const {
  QAccessibleInterface *title = table_->header(column_);
  return title ? QList<QAccessibleInterface *>{title} : QList<QAccessibleInterface *>{};
}

// -- Column headers -------------------------------------------------------------

bool TAccessibleGridHeader::isValid() const { return table_->isValid() && column_ < table_->columnCount(); }
QWindow *TAccessibleGridHeader::window() const { return table_->window(); }
QAccessibleInterface *TAccessibleGridHeader::parent() const { return table_; }

QString TAccessibleGridHeader::text(QAccessible::Text t) const {
  return t == QAccessible::Name ? table_->columnDescription(column_) : QString();
}

QRect TAccessibleGridHeader::rect() const {
  // Row -1 asks the grid for the title row's rectangle; screenRect() then clips it to the
  // viewport, so a title scrolled out sideways has none.
  return table_->screenRect(table_->grid()->cellRect(-1, column_));
}
