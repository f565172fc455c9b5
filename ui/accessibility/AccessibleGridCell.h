#pragma once
#include "ui/accessibility/AccessibleLeaf.h"
#include "ui/accessibility/AccessibleText.h"

class TAccessibleGrid;

// A data cell of a grid's table, by table row and column. Its name is the
// text the cell shows (the record's editing state is the table's row
// description, and is announced when it changes). While the in-place editor
// is open on it, its text, and its changes, are the editor's.
//
// A retired cell stands for a place the table no longer shows as it was
// (its record left the window, or another record took its place): it stays
// valid, empty and out of the table, for a screen reader still working
// through the focus event that left it.
class TAccessibleGridCell : public TAccessibleLeaf, public QAccessibleTableCellInterface {
public:
  TAccessibleGridCell(TAccessibleGrid *table, int row, int column);

  void retire() { retired_ = true; }
  bool retired() const { return retired_; }

  // -- QAccessibleInterface ------------------------------------------------
  bool isValid() const override;
  QWindow *window() const override;
  QAccessibleInterface *parent() const override;
  QString text(QAccessible::Text t) const override;
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override;
  void *interface_cast(QAccessible::InterfaceType type) override;

  // -- QAccessibleTableCellInterface ---------------------------------------
  bool isSelected() const override;
  QList<QAccessibleInterface *> columnHeaderCells() const override;
  QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface *table() const override;

private:
  class ShownText : public TAccessibleReadOnlyText {
  public:
    explicit ShownText(const TAccessibleGridCell &cell) : cell_(cell) {}

  protected:
    QString shownText() const override { return cell_.text(QAccessible::Name); }

  private:
    const TAccessibleGridCell &cell_;
  };

  TAccessibleGrid *table_;
  int row_, column_;
  bool retired_ = false;
  ShownText shownText_;
};

// A column's title in a grid's table.
class TAccessibleGridHeader : public TAccessibleLeaf {
public:
  TAccessibleGridHeader(TAccessibleGrid *table, int column) : table_(table), column_(column) {}

  bool isValid() const override;
  QWindow *window() const override;
  QAccessibleInterface *parent() const override;
  QString text(QAccessible::Text t) const override;
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
  QAccessible::State state() const override { return {}; }

  int column() const { return column_; }

private:
  TAccessibleGrid *table_;
  int column_;
};
