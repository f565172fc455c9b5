/*
 * Turns key, mouse and scroll-bar commands into calls on the data set, and keeps the current
 * column and the in-place editor in step with what the data set reports back through link_.
 * Commands enter through run, pressRecord or scrollBar; many pass through leaveCell, which writes
 * typed text into the field before the record or column changes. cellModified_ marks text that is
 * typed but not written, and appended_ marks a pending record added at the end of the data. Both
 * decide whether a move writes, cancels or adds a record. Notifications can arrive in the middle
 * of a command, so the order in which flags are set and ports are called matters.
 */
#include "ui/GridController.h"

#include "data/DataSet.h"
#include "data/FieldRules.h"
#include "ui/Beep.h"

#include <algorithm>

namespace {
// The limit given to the editor when the field sets none: no field, a kind that is not text, or a
// size of 0.
constexpr int kUnlimitedLength = 32767;
}

TGridController::TGridController(TGridViewPort &view, TGridEditorPort &editor)
    : view_(view), editor_(editor) {
  link_.onActiveChanged = [this] { activeChanged(); };
  link_.onDataSetChanged = [this] { dataSetChanged(); };
  link_.onScrolled = [this](int) { scrolled(); };
  link_.onStateChanged = [this] { stateChanged(); };
  link_.onRecordChanged = [this](TField *f) { fieldChanged(f); };
  link_.onUpdateData = [this] { writeCell(); };
  link_.onFocusRequest = [this](TField *f) { return focusRequest(f); };
}

TGridController::~TGridController() {
  link_.onActiveChanged = nullptr; // no repaint while the link unlinks
  link_.setDataSource(nullptr);
}

void TGridController::setDataSource(TDataSource *source) {
  link_.setDataSource(source);
  activeChanged();
}

// Gives nullptr for a linked but inactive data set too, so one null test covers both "no source"
// and "closed".
TDataSet *TGridController::dataSet() const { return link_.active() ? link_.dataSet() : nullptr; }

void TGridController::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  link_.setReadOnly(readOnly);
}

void TGridController::addColumn(const std::string &fieldName, const std::string &title) {
  columns_.add(fieldName, title);
  columns_.bind(dataSet());
  view_.refresh();
}

// -- State ---------------------------------------------------------------

TField *TGridController::field(int column) const {
  // An index out of range gives nullptr, so currentField() also works in a grid without columns,
  // where currentColumn_ is 0.
  return column >= 0 && column < columns_.count() ? columns_.at(column).field : nullptr;
}

// The window may hold more records than the grid shows (another control of
// the same data set wants more). The rows shown then follow the current
// record, moving as little as keeps it in view.
int TGridController::firstRow() const {
  const int count = dataSet() ? dataSet()->windowCount() : 0;
  if (count == 0)
    return 0;
  // With 10 records, 4 rows and topRow_ 2, current record 7 gives top 7 - 4 + 1 = 4 (records 4 to
  // 7), and current record 1 gives top 1. Nothing is stored here; fitWindow keeps the result.
  const int current = dataSet()->currentRow(), rows = view_.visibleRows();
  int top = topRow_;
  if (current < top)
    top = current;
  else if (current >= top + rows)
    top = current - rows + 1;
  // Avoids empty rows below the last record while more stand above: with 5 records and 4 rows, a
  // top of 3 becomes 1.
  return std::clamp(top, 0, std::max(0, count - rows));
}

int TGridController::shownRows() const {
  const int count = dataSet() ? dataSet()->windowCount() : 0;
  return std::min(count - firstRow(), view_.visibleRows());
}

int TGridController::currentRow() const {
  return dataSet() && dataSet()->windowCount() > 0 ? dataSet()->currentRow() - firstRow() : 0;
}

void TGridController::fitWindow(int rows) {
  // The size is set before firstRow() runs, because the record count and current row it reads
  // belong to the resized window.
  if (link_.windowSize() != rows)
    link_.setWindowSize(rows);
  topRow_ = firstRow();
}

bool TGridController::inserting() const { return dataSet() && dataSet()->state() == TDataSetState::Insert; }
// Typed text counts before it reaches the field, so a new record holding only such text is not
// taken for an untouched one.
bool TGridController::recordChanged() const { return cellModified_ || (dataSet() && dataSet()->modified()); }
bool TGridController::canEditData() const { return !readOnly_ && dataSet() && dataSet()->canModify(); }
bool TGridController::columnReadOnly(int c) const { return readOnly_ || !field(c) || field(c)->readOnly(); }

bool TGridController::isTabStop(int c) const {
  return dataSet() && view_.columnWidth(c) > 0 && !columnReadOnly(c);
}

bool TGridController::mayModifyCell() const {
  TField *f = currentField();
  return !readOnly_ && dataSet() && f && !f->readOnly() && dataSet()->canModify() &&
         f->kind() != TFieldKind::Unknown;
}

void TGridController::bindColumns() {
  // The field is remembered because binding may rebuild or reorder the columns; the current column
  // follows it to its new place. If the field is gone the index is only clamped: 5 with three
  // columns left becomes 2.
  TField *current = currentField();
  columns_.bind(dataSet());
  const int found = columns_.find(current);
  currentColumn_ = found >= 0 ? found : std::clamp(currentColumn_, 0, std::max(0, columns_.count() - 1));
}

// -- The in-place editor ---------------------------------------------------

std::string TGridController::fieldEditText() const {
  return currentField() ? currentField()->editText() : std::string();
}

void TGridController::openEditor(bool selectAll) {
  if (!dataSet() || columns_.count() == 0)
    return;
  // An editor already open only gets the focus, so its text and cellModified_ survive a second
  // call.
  if (!editorOpen_) {
    TField *f = currentField();
    const int maxLength = f && isTextKind(f->kind()) && f->size() > 0 ? f->size() : kUnlimitedLength;
    editorOpen_ = true;
    cellModified_ = false;
    editor_.open(fieldEditText(), maxLength, f ? f->alignment() : TAlignment::Left);
  }
  editor_.focus(selectAll);
}

// Text not written is dropped.
void TGridController::closeEditor() {
  if (!editorOpen_)
    return;
  // The flags are cleared before the port is called, so a call that comes back here during close()
  // finds nothing left to do.
  editorOpen_ = false;
  cellModified_ = false;
  editor_.close();
}

// Shows the field's text again unless the user has changed it.
void TGridController::reloadEditor() {
  if (!editorOpen_ || cellModified_)
    return;
  const std::string text = fieldEditText();
  // Equal text is not set again, since replaceText would select all of it and lose the user's
  // caret.
  if (editor_.text() != text)
    editor_.replaceText(text);
}

void TGridController::writeCell() {
  if (!cellModified_)
    return;
  if (TField *f = currentField())
    f->setText(editor_.text());
  // Reached only when setText did not throw, so refused text stays marked as unwritten. While
  // setText runs, the flag also keeps fieldChanged from reloading the editor.
  cellModified_ = false;
}

void TGridController::leaveCell() {
  // Must come before closeEditor, which drops unwritten text. If the field refuses the text, the
  // exception leaves the editor open and the caller's move does not happen.
  writeCell();
  closeEditor();
}

bool TGridController::mayChange(const std::u32string &typed) {
  TField *f = currentField();
  // An empty typed text, such as a deletion, passes this test.
  if (f && std::any_of(typed.begin(), typed.end(), [f](char32_t ch) { return !f->isValidChar(ch); })) {
    beep();
    return false;
  }
  if (!mayModifyCell())
    return false;
  if (!cellModified_) {
    if (!link_.edit())
      return false;
    // Set after edit(), because a dataSetChanged notice raised by it would clear the flag again.
    cellModified_ = true;
  }
  return true;
}

// -- Moving ----------------------------------------------------------------

void TGridController::moveBy(int distance) {
  // Runs for a distance of 0 as well, so such a call still writes and closes the cell.
  leaveCell();
  if (dataSet() && distance != 0)
    dataSet()->moveBy(distance);
}

void TGridController::first() {
  leaveCell();
  dataSet()->first();
}

void TGridController::last() {
  leaveCell();
  dataSet()->last();
}

// A number past the end of a table that shrank since the bar was drawn goes to the last record.
void TGridController::goToNumber(std::int64_t number) {
  leaveCell();
  if (!dataSet()->setRecNo(number) && number > 1)
    dataSet()->last();
}

// The pending new record stands at the end of the data: appended here, or in an empty table.
bool TGridController::newRecordAtEnd() const { return appended_ || dataSet()->recordCount() == 0; }

// True when the record changed (a move, a new or a cancelled record).
bool TGridController::up() {
  leaveCell();
  // Stepping up from an untouched record at the end withdraws it instead of posting it. This
  // counts as a change of record, so tab goes on to the last column.
  if (inserting() && !recordChanged() && newRecordAtEnd()) {
    dataSet()->cancel();
    return true;
  }
  return dataSet()->moveBy(-1) != 0;
}

bool TGridController::down() {
  leaveCell();
  if (inserting() && !recordChanged()) {
    // An untouched record at the end stays where it is, so repeated Down keys do not pile up empty
    // records. One inserted between others is cancelled instead.
    if (newRecordAtEnd())
      return false;
    dataSet()->cancel();
    return true;
  }
  if (dataSet()->moveBy(1) != 0)
    return true;
  if (!canEditData())
    return false;
  dataSet()->append();
  // Set after append(), because stateChanged clears it whenever the data set reports a state other
  // than Insert.
  appended_ = true;
  return true;
}

void TGridController::setColumn(int c) {
  if (c == currentColumn_ || c < 0 || c >= columns_.count())
    return;
  // Must precede the new currentColumn_: writeCell writes to the field of the current column and
  // would otherwise hit the wrong one.
  leaveCell();
  currentColumn_ = c;
  view_.showColumn(c);
  view_.repaint();
}

void TGridController::stepColumn(int step) {
  // Skips columns of width 0 but stops at read-only ones, unlike tab.
  for (int c = currentColumn_ + step; c >= 0 && c < columns_.count(); c += step)
    if (view_.columnWidth(c) > 0) {
      setColumn(c);
      return;
    }
}

void TGridController::tab(bool backward) {
  const int count = columns_.count();
  if (count == 0)
    return;
  leaveCell();
  const int start = currentColumn_;
  int c = start;
  for (;;) {
    c += backward ? -1 : 1;
    if (c >= count) {
      if (!down())
        return;
      c = 0;
    } else if (c < 0) {
      if (!up())
        return;
      c = count - 1;
    }
    // Coming back to the start ends the search when no other column is a tab stop. With three
    // columns, start 2 and column 0 read-only, Tab gives 3, moves down a record, passes 0 and
    // stops at 1.
    if (c == start || isTabStop(c))
      break;
  }
  setColumn(c);
}

// -- Records ---------------------------------------------------------------

void TGridController::insertRecord() {
  if (!canEditData())
    return;
  leaveCell();
  dataSet()->insert();
  // An inserted record is not at the end, so down() may cancel it when untouched.
  appended_ = false;
}

void TGridController::deleteRecord() {
  // The question comes last, so the user is asked only when there is a record that can be deleted.
  if (!canEditData() || dataSet()->isEmpty() || !view_.confirmDelete())
    return;
  closeEditor();
  dataSet()->deleteRecord();
}

void TGridController::cancel() {
  // Works in two stages: the first Esc drops only the typed text, the next one cancels the
  // record's changes.
  if (editorOpen_ && cellModified_) {
    closeEditor();
    return;
  }
  closeEditor();
  dataSet()->cancel();
}

void TGridController::enter() {
  if (!editorOpen_) {
    openEditor(true);
    return;
  }
  writeCell();
  closeEditor();
}

void TGridController::run(TGridCommand command) {
  // The commands below, such as first(), up() and cancel(), use dataSet() without a test and rely
  // on this one; scrollBar makes the same check.
  if (!dataSet())
    return;
  const bool singleColumn = columns_.count() == 1;
  switch (command) {
  case TGridCommand::None:
  case TGridCommand::PassToEditor: break;
  case TGridCommand::TypeIntoCell: openEditor(true); break;
  case TGridCommand::PriorRecord: up(); break;
  case TGridCommand::NextRecord: down(); break;
  case TGridCommand::TopRow: moveBy(-currentRow()); break;
  // With 5 rows shown and the current record in row 1, the distance is 5 - 1 - 1 = 3.
  case TGridCommand::BottomRow: moveBy(shownRows() - 1 - currentRow()); break;
  case TGridCommand::PriorPage: moveBy(-view_.visibleRows()); break;
  case TGridCommand::NextPage: moveBy(view_.visibleRows()); break;
  case TGridCommand::FirstRecord: first(); break;
  case TGridCommand::LastRecord: last(); break;
  case TGridCommand::PriorColumn: stepColumn(-1); break;
  case TGridCommand::NextColumn: stepColumn(1); break;
  case TGridCommand::FirstColumn: setColumn(0); break;
  case TGridCommand::LastColumn: setColumn(columns_.count() - 1); break;
  case TGridCommand::Home: singleColumn ? first() : setColumn(0); break;
  case TGridCommand::End: singleColumn ? last() : setColumn(columns_.count() - 1); break;
  case TGridCommand::PriorCell: tab(true); break;
  case TGridCommand::NextCell: tab(false); break;
  case TGridCommand::InsertRecord: insertRecord(); break;
  case TGridCommand::DeleteRecord: deleteRecord(); break;
  case TGridCommand::Cancel: cancel(); break;
  case TGridCommand::Enter: enter(); break;
  case TGridCommand::EditAtEnd: openEditor(false); break;
  }
}

// -- Mouse and scroll bar --------------------------------------------------

void TGridController::pressRecord(int row, int column, bool leftButton) {
  const bool hasRecords = dataSet()->windowCount() > 0;
  if (column == -1) {
    moveBy(hasRecords ? row - currentRow() : 0);
    return;
  }
  if (column < 0)
    return;
  // Taken before the move, after which the pressed cell would be current in any case and a single
  // press would open the editor.
  const bool wasCurrent = row == currentRow() && column == currentColumn_;
  closeEditor();
  if (hasRecords)
    moveBy(row - currentRow());
  setColumn(column);
  if (leftButton && wasCurrent)
    openEditor(true);
}

void TGridController::moveColumn(int from, int to) {
  TField *current = currentField();
  if (columns_.stored()) {
    columns_.move(from, to);
    // Keeps the same column current: with column 2 current, moving 0 to 3 makes it 1, and moving 4
    // to 1 makes it 3.
    if (currentColumn_ == from)
      currentColumn_ = to;
    else if (from < currentColumn_ && to >= currentColumn_)
      --currentColumn_;
    else if (from > currentColumn_ && to <= currentColumn_)
      ++currentColumn_;
  } else if (field(from) && field(to)) {
    // Uses the target field's own index, not the column number, because invisible fields have an
    // index but no automatic column.
    dataSet()->moveField(field(from), field(to)->index());
    columns_.bind(dataSet());
    const int found = columns_.find(current);
    if (found >= 0)
      currentColumn_ = found;
  }
}

void TGridController::scrollBar(const TRecordBarMove &move) {
  if (!dataSet())
    return;
  switch (move.kind) {
  case TRecordBarMove::None: break;
  case TRecordBarMove::By: moveBy(static_cast<int>(move.amount)); break;
  case TRecordBarMove::First: first(); break;
  case TRecordBarMove::Last: last(); break;
  case TRecordBarMove::ToNumber: goToNumber(move.amount); break;
  }
}

void TGridController::focusLeft() {
  if (!dataSet())
    return;
  if (inserting() && !recordChanged()) {
    closeEditor();
    dataSet()->cancel();
  } else {
    // The editor stays open here; only the text is written.
    writeCell();
  }
}

// -- Following the data set --------------------------------------------------

void TGridController::activeChanged() {
  closeEditor();
  appended_ = false;
  currentColumn_ = 0;
  columns_.bind(dataSet());
  view_.refresh();
}

void TGridController::dataSetChanged() {
  // Cleared first, or reloadEditor would keep the old text; the columns are bound before it
  // because it reads the current field.
  cellModified_ = false;
  bindColumns();
  reloadEditor();
  view_.refresh();
}

// A move of the record closes the editor; text typed into it was written by
// the move itself. A window that only grew or shrank keeps the editor open.
void TGridController::scrolled() {
  if (!cellModified_)
    closeEditor();
  view_.refresh();
}

void TGridController::stateChanged() {
  // The flag has meaning only while a new record is pending; left set, it would make a later
  // insertion look appended.
  if (!inserting())
    appended_ = false;
  view_.refresh();
}

void TGridController::fieldChanged(TField *f) {
  // A null field names none in particular, so the editor is reloaded as for its own.
  if (!f || f == currentField())
    reloadEditor();
  view_.repaint();
}

bool TGridController::focusRequest(TField *f) {
  const int c = columns_.find(f);
  if (c < 0 || !view_.takeFocus())
    return false;
  closeEditor();
  // Set directly, since setColumn returns early for the column already current and would not
  // scroll it into view.
  currentColumn_ = c;
  view_.showColumn(c);
  openEditor(true);
  return view_.hasFocusWithin();
}
