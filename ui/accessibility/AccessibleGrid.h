#pragma once
#include "ui/accessibility/RecordRows.h"

#include <QAccessibleWidget>

#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class TDBGrid;
class TDataSet;
class TField;

// What a screen reader sees of a data grid: a table named by the caption
// above it, one row per record (as many as the engine counts, where it
// knows), one column per grid column with its title as header, and the
// records of the grid's record window as cells. The current cell is the
// selected one, and the focused one while the grid has the focus.
//
// Rows are numbered from the first record of the table when the current
// record's number is known, else from the first record of the window.
class TAccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface {
public:
  explicit TAccessibleGrid(TDBGrid *grid);
  ~TAccessibleGrid() override;

  // Tells the screen reader, once the event loop is free again, what has
  // changed since the last time: the current cell (as focus), its text, the
  // record's editing state, the editor. focusArrived: the grid has just
  // taken the focus, so the current cell is focused even if unchanged.
  void scheduleUpdate(bool focusArrived);

  // -- QAccessibleInterface ------------------------------------------------
  void *interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text t) const override;
  int childCount() const override;
  QAccessibleInterface *child(int index) const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QAccessibleInterface *childAt(int x, int y) const override;
  QAccessibleInterface *focusChild() const override;
  QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
  relations(QAccessible::Relation match = QAccessible::AllRelations) const override;

  // -- QAccessibleTableInterface -------------------------------------------
  QAccessibleInterface *caption() const override;
  QAccessibleInterface *summary() const override { return nullptr; }
  QAccessibleInterface *cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface *> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override;
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override;
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent *event) override;

  // -- For the cells -------------------------------------------------------
  TDBGrid *grid() const;
  // The window row of a table row; -1 outside the window.
  int windowRow(int row) const;
  // The row shown on the screen for a table row; -1 when it is not shown.
  int shownRow(int row) const;
  // A cell's text as a reader is given it: the open editor's, else the field's spoken form.
  QString cellText(int row, int column) const;
  bool isCurrent(int row, int column) const;
  bool focusWithin() const;
  QAccessibleInterface *header(int column) const;
  QRect screenRect(const QRect &viewportRect) const;
  // The in-place editor when it is open on the cell, else nullptr.
  QLineEdit *editorOn(int row, int column) const;

private:
  // What was last told to the screen reader.
  struct Told {
    int row = -1, column = -1;
    QString text, description;
    bool editorOpen = false;
  };

  TDataSet *dataSet() const;
  TRecordRows rows() const;
  int currentRow() const; // the current record's table row; -1 without records
  QLabel *captionLabel() const;
  QAccessibleInterface *cell(int row, int column) const;
  // Forgets the cells of records no longer in the window.
  void dropCells(bool all);
  // Forgets a cell: a cell focused lately is retired instead, and kept.
  void dropCell(QAccessible::Id id);
  void tellFocus(QAccessibleInterface *cell);
  void update();

  mutable std::map<std::pair<int, int>, QAccessible::Id> cells_; // (row, column)
  // The cells last told as focused, newest last. A screen reader handles a
  // focus event after the program has sent it, and then asks about the cell
  // it left: so those cells outlive their place in the table for a while.
  std::deque<QAccessible::Id> lastFocused_;
  mutable std::vector<QAccessible::Id> headers_;
  mutable std::optional<TRecordRows> rows_; // until the grid changes
  Told told_;
  bool updatePending_ = false;
  bool focusArrived_ = false;
};
