/*
 * Presents a data grid to a screen reader as a table, and tells the reader what has changed in it.
 * Questions from the toolkit are answered from the grid and its data set at that moment, with
 * cells and headers made on first request and kept by id. Changes take another path:
 * scheduleUpdate() queues one update(), which compares the current cell with what was last told
 * and sends the events for the difference. Table rows, window rows and shown rows are three
 * numberings, converted by windowRow() and shownRow(). A cell dropped soon after it had the focus
 * is retired, not deleted, until newer ones push it out.
 */
#include "ui/accessibility/AccessibleGrid.h"

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "ui/DBGrid.h"
#include "ui/GridPainter.h"
#include "ui/accessibility/Accessibility.h"
#include "ui/accessibility/AccessibleGridCell.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <climits>
#include <exception>

namespace {
// What the indicator column shows for the current record, in words.
QString indicatorText(TGridIndicator indicator) {
  switch (indicator) {
  case TGridIndicator::Browse: return QStringLiteral("Текущая запись");
  case TGridIndicator::Edit: return QStringLiteral("Запись изменяется");
  case TGridIndicator::Insert: return QStringLiteral("Новая запись");
  case TGridIndicator::None: break;
  }
  return {};
}

// How many of the cells last focused stay valid after they leave the table.
constexpr std::size_t kKeptFocusedCells = 4;
} // namespace

TAccessibleGrid::TAccessibleGrid(TDBGrid *grid) : QAccessibleWidget(grid, QAccessible::Table) {}

// An id can stand both in cells_ and in lastFocused_. The first loop deletes those, after which
// their lookup gives nullptr, so the second loop deletes just the retired cells, which cells_ no
// longer holds.
TAccessibleGrid::~TAccessibleGrid() {
  for (const auto &[key, id] : cells_)
    QAccessible::deleteAccessibleInterface(id);
  for (QAccessible::Id id : lastFocused_)
    if (auto *kept = static_cast<TAccessibleGridCell *>(QAccessible::accessibleInterface(id));
        kept && kept->retired())
      QAccessible::deleteAccessibleInterface(id);
  for (QAccessible::Id id : headers_)
    QAccessible::deleteAccessibleInterface(id);
}

TDBGrid *TAccessibleGrid::grid() const { return static_cast<TDBGrid *>(widget()); }

// A closed data set counts as none, so callers need only test for nullptr.
TDataSet *TAccessibleGrid::dataSet() const {
  TDataSource *source = grid() ? grid()->dataSource() : nullptr;
  TDataSet *ds = source ? source->dataSet() : nullptr;
  return ds && ds->active() ? ds : nullptr;
}

TRecordRows TAccessibleGrid::rows() const {
  TDataSet *ds = dataSet();
  if (!ds)
    return {};
  // Worked out once and kept until scheduleUpdate() or update() clears it, so the many questions a
  // reader asks between two changes share one numbering.
  if (!rows_)
    rows_ = TRecordRows::of(*ds);
  return *rows_;
}

int TAccessibleGrid::windowRow(int row) const {
  TDataSet *ds = dataSet();
  return ds ? rows().windowRow(*ds, row) : -1;
}

// With the first shown row at 5 and 10 rows visible, window row 7 is shown row 2, while window
// rows 4 and 15 give -1.
int TAccessibleGrid::shownRow(int row) const {
  const int w = windowRow(row);
  const int shown = w - grid()->firstShownRow();
  return w >= 0 && shown >= 0 && shown < grid()->visibleRowCount() ? shown : -1;
}

// If the window starts at table row 40 and the current record is the window's row 3, the result is
// 43.
int TAccessibleGrid::currentRow() const {
  TDataSet *ds = dataSet();
  return ds && ds->windowCount() > 0 ? rows().first + ds->currentRow() : -1;
}

bool TAccessibleGrid::isCurrent(int row, int column) const {
  return row >= 0 && row == currentRow() && column == grid()->currentColumn();
}

bool TAccessibleGrid::focusWithin() const {
  return grid()->hasFocus() || (grid()->editor() && grid()->editor()->hasFocus());
}

QLineEdit *TAccessibleGrid::editorOn(int row, int column) const {
  return isCurrent(row, column) ? grid()->editor() : nullptr;
}

QString TAccessibleGrid::cellText(int row, int column) const {
  // The open editor comes first, because its text may not have reached the field yet.
  if (QLineEdit *editor = editorOn(row, column))
    return editor->text();
  TDataSet *ds = dataSet();
  TField *field = grid()->columnField(column);
  const int w = windowRow(row);
  if (!ds || !field || w < 0)
    return {};
  try {
    // The field reads from the data set's active record, so record w is made active just for this
    // scope. An exception ends here as an empty text and does not travel on into the toolkit that
    // asked.
    TDataSet::ActiveRowScope record(*ds, w);
    return QString::fromStdString(field->spokenText());
  } catch (const std::exception &) {
    return {};
  }
}

QRect TAccessibleGrid::screenRect(const QRect &viewportRect) const {
  QWidget *viewport = grid()->viewport();
  // Clipped before it is mapped, so a partly scrolled cell reports its visible part and a hidden
  // one an empty rectangle.
  const QRect visible = viewportRect & viewport->rect();
  return visible.isEmpty() ? QRect() : QRect(viewport->mapToGlobal(visible.topLeft()), visible.size());
}

// The caption of a grid is the nearest label above it that overlaps it sideways.
QLabel *TAccessibleGrid::captionLabel() const {
  QWidget *parent = grid()->parentWidget();
  if (!parent)
    return nullptr;
  const QRect area = grid()->geometry();
  QLabel *nearest = nullptr;
  int nearestGap = INT_MAX;
  for (QLabel *label : parent->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
    const QRect at = label->geometry();
    // bottom() is the last pixel row inside the label, so a label that touches the grid has a gap
    // of 1: top 10 and height 20 give bottom 29, against a grid at 30. A label that overlaps the
    // grid has a gap of 0 or less and is passed over.
    const int gap = area.top() - at.bottom();
    if (gap > 0 && gap < nearestGap && at.right() >= area.left() && at.left() <= area.right()) {
      nearest = label;
      nearestGap = gap;
    }
  }
  return nearest;
}

// -- QAccessibleInterface ------------------------------------------------------

void *TAccessibleGrid::interface_cast(QAccessible::InterfaceType type) {
  // The cast matters: the result travels as a bare void pointer, and the table interface is the
  // second base, at another address than the object's start.
  if (type == QAccessible::TableInterface)
    return static_cast<QAccessibleTableInterface *>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString TAccessibleGrid::text(QAccessible::Text t) const {
  // A name set on the widget itself wins over the caption; without either, the base class answers.
  if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
    if (QLabel *label = captionLabel())
      return label->text();
  return QAccessibleWidget::text(t);
}

// The column headers first, then the cells of the window's records, row by row.
int TAccessibleGrid::childCount() const {
  TDataSet *ds = dataSet();
  return columnCount() * (1 + (ds ? ds->windowCount() : 0));
}

QAccessibleInterface *TAccessibleGrid::child(int index) const {
  const int columns = columnCount();
  if (index < 0 || index >= childCount())
    return nullptr;
  if (index < columns)
    return header(index);
  // With 4 columns and the window starting at table row 40, index 9 is cell index 5, so row 41,
  // column 1. indexOfChild() does the reverse: window row 1 gives 4 * (1 + 1) + 1 = 9.
  const int cellIndex = index - columns;
  return cell(rows().first + cellIndex / columns, cellIndex % columns);
}

int TAccessibleGrid::indexOfChild(const QAccessibleInterface *child) const {
  if (!child)
    return -1;
  // Comparing with the header now held for that column rejects a header of another table.
  if (auto *title = dynamic_cast<const TAccessibleGridHeader *>(child))
    return header(title->column()) == child ? title->column() : -1;
  auto *cellIface = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
  if (!cellIface || cellIface->table() != this)
    return -1;
  const int w = windowRow(cellIface->rowIndex());
  const int index = columnCount() * (1 + w) + cellIface->columnIndex();
  // For a row outside the window w is -1 and the formula yields a header's index, hence the test
  // of w before the lookup.
  return w >= 0 && this->child(index) == child ? index : -1; // a retired cell is no child
}

QAccessibleInterface *TAccessibleGrid::childAt(int x, int y) const {
  // Headers and cells that are not on the screen have empty rectangles, which contain no point, so
  // they are passed over.
  for (int i = 0; i < childCount(); ++i)
    if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
      return c;
  return nullptr;
}

QAccessibleInterface *TAccessibleGrid::focusChild() const {
  const int row = currentRow();
  return focusWithin() && row >= 0 ? cell(row, grid()->currentColumn()) : nullptr;
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
TAccessibleGrid::relations(QAccessible::Relation match) const {
  auto related = QAccessibleWidget::relations(match);
  if (match & QAccessible::Label)
    if (QAccessibleInterface *label = caption())
      related.append({label, QAccessible::Label});
  return related;
}

// -- QAccessibleTableInterface ---------------------------------------------------

QAccessibleInterface *TAccessibleGrid::caption() const {
  QLabel *label = captionLabel();
  return label ? QAccessible::queryAccessibleInterface(label) : nullptr;
}

// Any row and column give a cell, an invalid one outside the table: the desktop's
// bridge asks for cells it has computed itself and uses them without a test.
QAccessibleInterface *TAccessibleGrid::cellAt(int row, int column) const { return cell(row, column); }

int TAccessibleGrid::selectedCellCount() const { return currentRow() >= 0 ? 1 : 0; }

QList<QAccessibleInterface *> TAccessibleGrid::selectedCells() const {
  const int row = currentRow();
  if (row < 0 || columnCount() == 0)
    return {};
  return {cell(row, grid()->currentColumn())};
}

QString TAccessibleGrid::columnDescription(int column) const {
  return column >= 0 && column < columnCount() ? QString::fromStdString(grid()->columnTitle(column))
                                               : QString();
}

QString TAccessibleGrid::rowDescription(int row) const {
  if (row < 0 || row != currentRow())
    return {};
  return indicatorText(grid()->rowIndicator(shownRow(row)));
}

int TAccessibleGrid::selectedRowCount() const { return currentRow() >= 0 ? 1 : 0; }

int TAccessibleGrid::columnCount() const { return grid() ? grid()->columnCount() : 0; }

int TAccessibleGrid::rowCount() const { return rows().count; }

QList<int> TAccessibleGrid::selectedRows() const {
  const int row = currentRow();
  return row >= 0 ? QList<int>{row} : QList<int>{};
}

bool TAccessibleGrid::isRowSelected(int row) const { return row >= 0 && row == currentRow(); }

void TAccessibleGrid::modelChange(QAccessibleTableModelChangeEvent *) { dropCells(true); }

// -- Children, made when first asked for ------------------------------------------

QAccessibleInterface *TAccessibleGrid::cell(int row, int column) const {
  // A missing key is inserted with id 0, which means not made yet. Until it is dropped, the same
  // place gives the same interface, which indexOfChild() relies on when it compares pointers.
  QAccessible::Id &id = cells_[{row, column}];
  if (!id)
    id = QAccessible::registerAccessibleInterface(
        new TAccessibleGridCell(const_cast<TAccessibleGrid *>(this), row, column));
  return QAccessible::accessibleInterface(id);
}

QAccessibleInterface *TAccessibleGrid::header(int column) const {
  if (column < 0 || column >= columnCount())
    return nullptr;
  if (headers_.size() <= static_cast<std::size_t>(column))
    headers_.resize(column + 1, 0);
  QAccessible::Id &id = headers_[column];
  if (!id)
    id = QAccessible::registerAccessibleInterface(
        new TAccessibleGridHeader(const_cast<TAccessibleGrid *>(this), column));
  return QAccessible::accessibleInterface(id);
}

// Without all, a cell stays if its column exists and its row is still in the window, and headers
// stay up to the column count. It asks windowRow(), so rows_ must be up to date before the call.
void TAccessibleGrid::dropCells(bool all) {
  for (auto it = cells_.begin(); it != cells_.end();) {
    const auto [row, column] = it->first;
    if (all || column < 0 || column >= columnCount() || windowRow(row) < 0) {
      dropCell(it->second);
      it = cells_.erase(it);
    } else {
      ++it;
    }
  }
  const std::size_t keep = all ? 0 : static_cast<std::size_t>(columnCount());
  for (std::size_t column = keep; column < headers_.size(); ++column)
    if (headers_[column])
      QAccessible::deleteAccessibleInterface(headers_[column]);
  headers_.resize(std::min(headers_.size(), keep));
}

// Leaves cells_ alone: the caller erases the entry, after which a retired cell is reachable
// through lastFocused_ only.
void TAccessibleGrid::dropCell(QAccessible::Id id) {
  if (std::find(lastFocused_.begin(), lastFocused_.end(), id) == lastFocused_.end())
    QAccessible::deleteAccessibleInterface(id);
  else if (auto *kept = static_cast<TAccessibleGridCell *>(QAccessible::accessibleInterface(id)))
    kept->retire();
}

// -- Telling the screen reader ------------------------------------------------------

void TAccessibleGrid::scheduleUpdate(bool focusArrived) {
  // Cleared at once and not just in update(), because a reader may ask before the queued call
  // runs.
  rows_.reset();
  // Gathered over all calls that share one pending update, so a later plain change does not lose
  // the arrival of the focus.
  focusArrived_ = focusArrived_ || focusArrived;
  if (updatePending_ || !grid())
    return;
  updatePending_ = true;
  // Later, from the event loop: the data set is between two operations then, and the
  // toolkit's own focus event for the grid has gone before the one for its cell.
  const QAccessible::Id id = QAccessible::uniqueId(this);
  // The id is captured, not this: if the table has been deleted by then, the lookup gives nullptr
  // and nothing happens. With the grid as context, the call is dropped when the grid is destroyed.
  QMetaObject::invokeMethod(
      grid(),
      [id] {
        if (auto *table = dynamic_cast<TAccessibleGrid *>(QAccessible::accessibleInterface(id)))
          table->update();
      },
      Qt::QueuedConnection);
}

void TAccessibleGrid::tellFocus(QAccessibleInterface *current) {
  const QAccessible::Id id = QAccessible::uniqueId(current);
  // Moved to the end, not added twice, so each id stands once and the limit counts different
  // cells.
  lastFocused_.erase(std::remove(lastFocused_.begin(), lastFocused_.end(), id), lastFocused_.end());
  lastFocused_.push_back(id);
  // The fifth cell pushes out the oldest. That one is deleted only if retired; otherwise it still
  // belongs to cells_.
  if (lastFocused_.size() > kKeptFocusedCells) {
    const QAccessible::Id oldest = lastFocused_.front();
    lastFocused_.pop_front();
    if (auto *kept = static_cast<TAccessibleGridCell *>(QAccessible::accessibleInterface(oldest));
        kept && kept->retired())
      QAccessible::deleteAccessibleInterface(oldest);
  }
  tellAccessibility(current, QAccessible::Focus);
}

void TAccessibleGrid::update() {
  // Cleared before any work, so a change that comes while the events are sent can queue another
  // update.
  updatePending_ = false;
  const bool focusArrived = std::exchange(focusArrived_, false);
  if (!grid() || !accessibilityListening())
    return;
  rows_.reset();
  dropCells(false);
  const int row = currentRow(), column = grid()->currentColumn();
  if (row < 0 || column >= columnCount()) {
    // With row back at -1, the next current record counts as a move, and its state is not
    // announced as a change.
    told_ = {};
    return;
  }
  const Told now{row, column, cellText(row, column), rowDescription(row), grid()->editorOpen()};
  // Another text in the closed cell at the same place is another record there (a re-sorted
  // post, a new record abandoned, a delete) or the record's stored values back: a new cell,
  // which a screen reader reads as a move, where it takes a name change of the cell it is on
  // for no news.
  const bool replaced =
      row == told_.row && column == told_.column && !now.editorOpen && now.text != told_.text;
  // Erasing the entry makes cell() below create a new interface with a new id at the same place.
  if (const auto at = cells_.find({row, column}); replaced && at != cells_.end()) {
    dropCell(at->second);
    cells_.erase(at);
  }
  const bool moved = replaced || row != told_.row || column != told_.column;
  QAccessibleInterface *current = cell(row, column);
  const bool editorFocused = grid()->editor() && grid()->editor()->hasFocus();
  // While the in-place editor holds the focus, the cell is not told as focused, even if it has
  // moved.
  if ((moved || focusArrived) && focusWithin() && !editorFocused)
    tellFocus(current);
  // A changed text in a closed cell has already counted as a move, so the name change is sent only
  // for text that alters while the editor is open.
  if (moved)
    tellAccessibility(current, QAccessible::Selection);
  else if (now.text != told_.text)
    tellAccessibility(current, QAccessible::NameChanged);
  // The record's state is spoken once, when it changes, whatever has the focus.
  if (now.description != told_.description && told_.row >= 0)
    announce(*grid(), now.description);
  if (now.editorOpen != told_.editorOpen) {
    // The event carries which states have changed, not their new values, so editable is set for
    // closing as well as for opening.
    QAccessible::State changed;
    changed.editable = true;
    QAccessibleStateChangeEvent event(current, changed);
    tellAccessibility(event);
  }
  told_ = now;
}
