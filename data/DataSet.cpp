/*
 * Keeps the state of a table, its fields and a window of records around the current one, and
 * leaves reading, moving, locking and writing to the storage calls. A move first settles a pending
 * edit through checkBrowseMode, then moves the storage, refills or scrolls the window from it and
 * tells the data sources. An edit composes its record in the window's current row, and post hands
 * that row to the storage. The window, bof_, eof_ and recNo_ have to agree before the sources are
 * told, because listeners read them from inside the notification.
 */
#include "data/DataSet.h"

#include "data/ColumnField.h"
#include "data/DataSource.h"
#include "data/Exceptions.h"
#include "data/FieldRules.h"

#include <algorithm>
#include <cstdio>

namespace {

bool editing(TDataSetState state) { return state == TDataSetState::Edit || state == TDataSetState::Insert; }

// fieldValue returns a reference, so the blank it hands out has to outlive the call.
const TValue kBlank;

// The text the engine compares when it locates a value.
std::string locateText(const TValue &value) {
  if (const auto *text = std::get_if<std::string>(&value))
    return *text;
  if (const auto *whole = std::get_if<std::int64_t>(&value))
    return std::to_string(*whole);
  if (const auto *number = std::get_if<double>(&value)) {
    // Fifteen significant digits keep 0.1 as "0.1", where seventeen would give
    // "0.10000000000000001". The longest result is 22 characters, so the buffer suffices.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", *number);
    return buffer;
  }
  return {};
}

} // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // A subclass closes in its own destructor, while its storage still exists.
  state_ = TDataSetState::Inactive;
  // Relies on setDataSet(nullptr) taking the source out of sources_ by way of detachDataSource.
  // With the state already Inactive, the windowSizeChanged call in there returns before it reads
  // any storage.
  while (!sources_.empty())
    sources_.back()->setDataSet(nullptr);
  deleteFields();
}

void TDataSet::raiseError(const std::string &text) const { throw EDatabaseError(name_ + ": " + text); }

void TDataSet::checkActive() const {
  if (!active())
    raiseError("Cannot perform this operation on a closed dataset");
}

// Operations nest: a moveBy that posts a pending edit contains the Operation of post. The inner
// one starts again at Moving, so positions are read from the storage afresh, and its end gives the
// outer phase back.
TDataSet::Operation::Operation(TDataSet &dataSet) : dataSet_(dataSet), outer_(dataSet.phase_) {
  dataSet_.phase_ = Moving;
  dataSet_.told_.reset();
}

TDataSet::Operation::~Operation() {
  dataSet_.phase_ = outer_;
  dataSet_.told_.reset();
}

template <typename Notify> void TDataSet::notify(Notify &&notification) {
  // Walks a copy, because a listener may attach or detach a source during the notification and so
  // change sources_.
  const auto sources = sources_;
  for (TDataSource *source : sources)
    notification(*source);
}

template <typename Notify> void TDataSet::tell(Notify &&notification) {
  // From the first tell to the end of the operation, position() answers from one cached reading.
  // The storage must therefore be where it will stay before tell is called; steps that still
  // precede a storage change use notify, which leaves the phase alone.
  if (phase_ == Operation::Moving)
    phase_ = Operation::Telling;
  notify(notification);
}

void TDataSet::setState(TDataSetState state) {
  // Returning here also leaves modified_ as it is; only a real change of state clears it.
  if (state == state_)
    return;
  state_ = state;
  modified_ = false;
  tell([](TDataSource &s) { s.notifyStateChanged(); });
}

// -- Opening ----------------------------------------------------------------

void TDataSet::open() {
  if (active())
    return;
  openStorage();
  // The state stays Inactive until everything has succeeded, so a failure in here undoes the
  // window, the bindings, the default fields and the storage without any source having heard of an
  // opening.
  try {
    const auto columns = storageColumns();
    columnCount_ = static_cast<int>(columns.size());
    if (fields_.empty())
      makeDefaultFields();
    bindFields();
    // The argument spares a storageFirst call when the storage already stands on its first record
    // after opening.
    readFirst(storageOpensAtFirst());
  } catch (...) {
    window_.clear();
    unbindFields();
    dropDefaultFields();
    closeStorage();
    throw;
  }
  state_ = TDataSetState::Browse;
  modified_ = false;
  notify([](TDataSource &s) { s.notifyActiveChanged(); });
  notify([](TDataSource &s) { s.notifyStateChanged(); });
}

void TDataSet::close() {
  if (!active())
    return;
  // Closing the storage ends an edit lock with it; nothing pending is stored.
  closeStorage();
  window_.clear();
  activeRow_ = -1;
  recNo_ = -1;
  bof_ = eof_ = modified_ = false;
  state_ = TDataSetState::Inactive;
  unbindFields();
  notify([](TDataSource &s) { s.notifyActiveChanged(); });
  notify([](TDataSource &s) { s.notifyStateChanged(); });
  // Comes after the notifications: links still hold pointers to these fields until activeChanged
  // makes them let go.
  dropDefaultFields();
}

bool TDataSet::canModify() const { return active() && storageCanModify(); }

void TDataSet::makeDefaultFields() {
  for (const TColumnDef &column : storageColumns()) {
    TField *field = createColumnField(this, column.kind, column.precision, column.scale);
    if (!field)
      continue; // a kind that no field shows
    field->setFieldName(column.name);
    field->setSize(column.size);
    field->setRequired(column.required);
    // A field can be read-only by its own making, as a blob field is; the column may add that mark
    // but not remove it.
    field->setReadOnly(field->readOnly() || column.readOnly);
    field->setDisplayLabel(column.name);
  }
  defaultFields_ = true;
}

void TDataSet::bindFields() {
  const auto columns = storageColumns();
  for (TField *field : fields_) {
    auto column = std::find_if(columns.begin(), columns.end(), [field](const TColumnDef &c) {
      return sameFieldName(c.name, field->fieldName());
    });
    if (column == columns.end())
      raiseError("Field '" + field->displayLabel() + "' not found");
    // Fields made from the columns fit them by their making.
    if (!defaultFields_ && !fitsColumn(field->kind(), column->kind))
      raiseError("Type mismatch for field '" + field->displayLabel() +
                 "', expecting: " + fieldKindName(field->kind()) + " actual: " + fieldKindName(column->kind));
    // The number is the column's zero-based place in storageColumns() and later indexes the values
    // of a row, so rows must list their values in that same order.
    field->bindColumn(static_cast<int>(column - columns.begin()));
  }
}

void TDataSet::unbindFields() {
  // With column -1 a field reads as blank and ignores values set to it.
  for (TField *field : fields_)
    field->bindColumn(-1);
}

void TDataSet::dropDefaultFields() {
  if (!defaultFields_)
    return;
  defaultFields_ = false;
  deleteFields();
}

void TDataSet::deleteFields() {
  // The list is emptied before the deletes, so a field that unregisters itself while being deleted
  // does not alter the vector walked here.
  const auto fields = std::move(fields_);
  fields_.clear();
  for (TField *field : fields)
    delete field;
}

// -- Fields -----------------------------------------------------------------

TField *TDataSet::findField(const std::string &fieldName) const {
  for (TField *field : fields_)
    if (sameFieldName(field->fieldName(), fieldName))
      return field;
  return nullptr;
}

TField *TDataSet::fieldByName(const std::string &fieldName) const {
  TField *field = findField(fieldName);
  if (!field)
    raiseError("Field '" + fieldName + "' not found");
  return field;
}

void TDataSet::moveField(TField *field, int newIndex) {
  auto at = std::find(fields_.begin(), fields_.end(), field);
  if (at == fields_.end())
    return;
  fields_.erase(at);
  // The limit is taken after the erase, which makes newIndex the final place: with A, B, C, moving
  // A to 2 leaves B, C and inserts at the end, giving B, C, A.
  newIndex = std::clamp(newIndex, 0, static_cast<int>(fields_.size()));
  fields_.insert(fields_.begin() + newIndex, field);
}

void TDataSet::registerField(TField *field) {
  if (std::find(fields_.begin(), fields_.end(), field) == fields_.end())
    fields_.push_back(field);
}

void TDataSet::unregisterField(TField *field) { std::erase(fields_, field); }

const TValue &TDataSet::fieldValue(const TField &field) const {
  // An ActiveRowScope redirects reading to another row of the window; without one activeRow_ is -1
  // and the current row is read. Writing in setFieldValue goes to the current row regardless.
  const int row = activeRow_ >= 0 ? activeRow_ : window_.currentRow();
  const int column = field.columnNo();
  if (row >= window_.count() || column < 0)
    return kBlank;
  const TRow &values = window_.row(row);
  return column < static_cast<int>(values.size()) ? values[column] : kBlank;
}

void TDataSet::setFieldValue(TField &field, TValue value) {
  if (!editing(state_))
    raiseError("Dataset not in edit or insert mode");
  const int column = field.columnNo();
  if (column < 0 || window_.currentRow() >= window_.count())
    return;
  window_.current().at(column) = std::move(value);
  modified_ = true;
  // Controls write their pending text through here while post is running. notify rather than tell
  // keeps the phase at Moving, so no position is cached before the record is stored.
  notify([&field](TDataSource &s) { s.notifyRecordChanged(&field); });
}

// -- The record window ------------------------------------------------------

int TDataSet::windowSizeWanted() const {
  // The window holds at least the current record, even with no source attached; otherwise the
  // largest wish counts.
  int size = 1;
  for (const TDataSource *source : sources_)
    size = std::max(size, source->windowSizeWanted());
  return size;
}

int TDataSet::windowCount() const { return window_.count(); }

int TDataSet::currentRow() const { return window_.currentRow(); }

bool TDataSet::rowIsNew(int row) const {
  return state_ == TDataSetState::Insert && row == window_.currentRow();
}

TDataSet::ActiveRowScope::ActiveRowScope(TDataSet &dataSet, int row)
    : dataSet_(dataSet), previous_(dataSet.activeRow_) {
  dataSet_.activeRow_ = row;
}

TDataSet::ActiveRowScope::~ActiveRowScope() { dataSet_.activeRow_ = previous_; }

void TDataSet::refill(int row) { window_.refill(row, windowSizeWanted()); }

void TDataSet::windowSizeChanged() {
  const Operation operation(*this);
  if (!active())
    return;
  const int size = windowSizeWanted();
  if (editing(state_)) {
    // The record being composed stays; a larger window waits for the next re-read.
    window_.shrink(size);
    return;
  }
  if (window_.count() == size || window_.empty())
    return;
  const std::int64_t oldFirst = firstRecNo();
  // Keeps the current record on its row if that row still exists. Going from 10 rows to 5 with
  // record 20 on row 9, it is asked for on row 4: the first row goes from record 11 to 16, and the
  // distance told is 5.
  window_.refill(std::min(window_.currentRow(), size - 1), size);
  notifyMoved(oldFirst);
}

void TDataSet::resync() {
  const Operation operation(*this);
  checkActive();
  refill(window_.currentRow());
  // After a re-read it is not known whether the record is at either end, so both flags are cleared
  // unless there are no records at all.
  bof_ = eof_ = window_.empty();
  recNo_ = window_.empty() ? -1 : kRecNoUnknown;
  tell([](TDataSource &s) { s.notifyDataSetChanged(); });
}

// Rows count from 0 and records from 1: record 12 on row 3 means that record 9 is on the first
// row. A negative recNo_, for no record or an unknown number, gives -1.
std::int64_t TDataSet::firstRecNo() const { return recNo_ < 0 ? -1 : recNo_ - window_.currentRow(); }

void TDataSet::notifyMoved(std::int64_t oldFirst) {
  const std::int64_t newFirst = firstRecNo();
  // When either number is unknown the distance cannot be computed, and the full window size is
  // sent, which links take as rows read anew.
  notifyScrolled(oldFirst < 0 || newFirst < 0 ? windowSizeWanted() : newFirst - oldFirst);
}

void TDataSet::notifyScrolled(std::int64_t distance) {
  const int rows = static_cast<int>(std::clamp<std::int64_t>(distance, INT32_MIN, INT32_MAX));
  tell([rows](TDataSource &s) { s.notifyScrolled(rows); });
}

// -- Moving -----------------------------------------------------------------

bool TDataSet::isEmpty() const {
  const std::size_t stored = window_.count() - (state_ == TDataSetState::Insert ? 1 : 0);
  return window_.empty() || stored == 0;
}

// The storage keeps the number through moves and notices another
// program's change, which the number counted on here would not.
std::int64_t TDataSet::recNo() const {
  if (state_ == TDataSetState::Insert || window_.empty())
    return -1;
  if (phase_ == Operation::Telling)
    return position().recNo;
  // Kept in recNo_ so that a number lost by a jump is known again when firstRecNo next needs it.
  recNo_ = const_cast<TDataSet *>(this)->storageRecNo();
  return recNo_;
}

std::int64_t TDataSet::recordCount() const {
  checkActive();
  if (phase_ == Operation::Telling)
    return position().recordCount;
  return const_cast<TDataSet *>(this)->storageRecordCount();
}

TDataSet::TPosition TDataSet::position() const {
  checkActive();
  if (told_)
    return *told_;
  TPosition at = const_cast<TDataSet *>(this)->storagePosition();
  // A record being inserted has no number yet. recNo_ is left untouched in that case.
  if (state_ == TDataSetState::Insert || window_.empty())
    at.recNo = -1;
  else
    recNo_ = at.recNo;
  if (phase_ == Operation::Telling)
    told_ = at;
  return at;
}

// The storage stays on the record that was current: an inserted record takes
// its place, an appended one comes after the last.
TDataSet::TPosition TDataSet::insertPosition() const {
  checkActive();
  if (state_ != TDataSetState::Insert)
    return {};
  // Reads the storage directly, since position() reports -1 during an insert. With 10 records and
  // the storage on the fourth, an insert gives 4 of 11 and an append 11 of 11.
  const TPosition stored = const_cast<TDataSet *>(this)->storagePosition();
  if (stored.recordCount < 0)
    return {};
  const std::int64_t count = stored.recordCount + 1;
  if (insertOrigin_.append || insertOrigin_.wasEmpty)
    return {count, count};
  if (stored.recNo < 1 || stored.recNo >= count)
    return {};
  return {stored.recNo, count};
}

void TDataSet::first() {
  const Operation operation(*this);
  checkActive();
  // Must precede the storage move: post and cancel work on the record where the storage stands.
  checkBrowseMode();
  readFirst();
  tell([](TDataSource &s) { s.notifyDataSetChanged(); });
}

void TDataSet::readFirst(bool positioned) {
  if (!positioned)
    storageFirst();
  refill(0);
  bof_ = true;
  eof_ = window_.empty();
  recNo_ = window_.empty() ? -1 : 1;
}

void TDataSet::last() {
  const Operation operation(*this);
  checkActive();
  checkBrowseMode();
  storageLast();
  // Puts the last record on the bottom row, such as row 9 of 10. Its number stays unknown because
  // the records are not counted here.
  refill(windowSizeWanted() - 1);
  eof_ = true;
  bof_ = window_.empty();
  recNo_ = window_.empty() ? -1 : kRecNoUnknown;
  tell([](TDataSource &s) { s.notifyDataSetChanged(); });
}

int TDataSet::moveBy(int distance) {
  const Operation operation(*this);
  checkActive();
  checkBrowseMode();
  // eof_ and bof_ are set by a move that ran out of records, not by landing exactly on the last or
  // first one. With 3 records left, moveBy(3) leaves eof_ false, while moveBy(5) passes 3 and sets
  // it, and a further move forward returns 0 at once.
  if ((distance > 0 && eof_) || (distance < 0 && bof_) || distance == 0)
    return 0;
  bof_ = eof_ = false;
  const int oldRow = window_.currentRow();
  const std::int64_t passed = storageMove(distance);
  if (passed != distance)
    (distance > 0 ? eof_ : bof_) = true;
  if (passed != 0) {
    if (recNo_ >= 0)
      recNo_ += passed;
    // A false result makes the counted number unreliable, so it is dropped. For the distance told
    // below: if 3 records are passed and the current row goes from 8 to 9, the first row moved by
    // 2.
    if (!window_.scroll(passed, windowSizeWanted()))
      recNo_ = window_.empty() ? -1 : kRecNoUnknown;
  }
  // The first row went as far as the current record, less the current record's change of row.
  notifyScrolled(passed - (window_.currentRow() - oldRow));
  return static_cast<int>(passed);
}

bool TDataSet::setRecNo(std::int64_t number) {
  const Operation operation(*this);
  checkActive();
  checkBrowseMode();
  if (!storageGotoNumber(number))
    return false;
  // Already there: nothing moves.
  if (storageOnCurrentRecord()) {
    recNo_ = number;
    return true;
  }
  const std::int64_t oldFirst = firstRecNo();
  refill(middleRow());
  bof_ = eof_ = false;
  recNo_ = number;
  notifyMoved(oldFirst);
  return true;
}

bool TDataSet::locate(const std::string &fieldName, const TValue &value, TLocateOptions options) {
  const Operation operation(*this);
  checkActive();
  checkBrowseMode();
  const TField *field = fieldByName(fieldName);
  // The two options are accepted only together or not at all; either one alone raises.
  if (options.caseInsensitive != options.partialKey)
    raiseError("Capability not supported");
  if (!storageLocate(field->columnNo(), locateText(value), options))
    return false;
  const std::int64_t oldFirst = firstRecNo();
  refill(middleRow());
  bof_ = eof_ = false;
  // The search yields no record number, so notifyMoved reports a whole window.
  recNo_ = kRecNoUnknown;
  notifyMoved(oldFirst);
  return true;
}

// -- Editing ----------------------------------------------------------------

void TDataSet::checkBrowseMode() {
  checkActive();
  if (!editing(state_))
    return;
  // Controls write their pending text first, and this can set modified_, which decides between
  // post and cancel. An insert left untouched is thus dropped quietly, while an exception ends the
  // caller's move before it starts.
  notify([](TDataSource &s) { s.notifyUpdateData(); });
  if (modified_)
    post();
  else
    cancel();
}

void TDataSet::beginInsert(bool append) {
  const Operation operation(*this);
  checkActive();
  checkBrowseMode();
  if (!canModify())
    raiseError("Cannot modify a read-only dataset");
  // Saved before the window changes, because cancel restores the row and the end flags from it.
  insertOrigin_ = {append, window_.currentRow(), window_.empty(), bof_, eof_};
  const int size = windowSizeWanted();
  TRow blank(columnCount_);
  if (append) {
    window_.clear();
    if (size > 1 && storageLast())
      window_.refill(size - 2, size - 1);
    window_.appendBlank(std::move(blank));
    bof_ = false;
    eof_ = true;
  } else {
    window_.insertBlank(std::move(blank), size);
  }
  setState(TDataSetState::Insert);
  tell([](TDataSource &s) { s.notifyDataSetChanged(); });
}

void TDataSet::insert() { beginInsert(false); }

void TDataSet::append() { beginInsert(true); }

void TDataSet::edit() {
  const Operation operation(*this);
  checkActive();
  if (editing(state_))
    return;
  if (isEmpty()) {
    insert();
    return;
  }
  if (!canModify())
    raiseError("Cannot modify a read-only dataset");
  TRow stored;
  // Locks into a separate row, so a lock that raises leaves the window and the state as they were.
  // On success the window takes the values as stored now, which may be newer than those shown.
  storageLock(stored);
  window_.current() = std::move(stored);
  setState(TDataSetState::Edit);
  tell([](TDataSource &s) { s.notifyRecordChanged(nullptr); });
}

void TDataSet::prepareEdit() {
  if (state_ == TDataSetState::Browse && canModify() && !isEmpty())
    storageLockAlong();
}

void TDataSet::dropPreparedEdit() {
  if (state_ == TDataSetState::Browse && canModify() && !isEmpty())
    storageUnlock();
}

void TDataSet::requireFields() {
  const TRow &record = window_.current();
  for (TField *field : fields_) {
    const int column = field->columnNo();
    if (!field->required() || field->readOnly() || column < 0 || !isBlank(record.at(column)))
      continue;
    // The focus moves first, because an exception from requireFieldValue leaves the method. Fields
    // are checked in list order, which moveField can change.
    notify([field](TDataSource &s) { s.notifyFocusControl(field); });
    requireFieldValue(field->rule(), record.at(column));
  }
}

void TDataSet::post() {
  const Operation operation(*this);
  checkActive();
  if (!editing(state_))
    raiseError("Dataset not in edit or insert mode");
  // Text still pending in a control has to reach the record before the required fields are
  // checked. If that check or the storage raises, the state and the typed values remain, and the
  // user can go on editing.
  notify([](TDataSource &s) { s.notifyUpdateData(); });
  requireFields();
  if (state_ == TDataSetState::Edit)
    storageModify(window_.current());
  else
    storageInsert(window_.current());
  refill(window_.currentRow());
  bof_ = eof_ = false;
  recNo_ = kRecNoUnknown;
  setState(TDataSetState::Browse);
  tell([](TDataSource &s) { s.notifyDataSetChanged(); });
}

void TDataSet::cancel() {
  const Operation operation(*this);
  if (!editing(state_))
    return;
  // The window is read again around the record to be current, as it is stored now.
  if (state_ == TDataSetState::Edit) {
    storageUnlockAndReread();
    refill(window_.currentRow());
  } else if (insertOrigin_.append) {
    // A cancelled append ends on the last record, not on the one that was current before it.
    storageLast();
    refill(windowSizeWanted() - 1);
    bof_ = window_.empty();
    eof_ = true;
  } else {
    if (insertOrigin_.wasEmpty) {
      window_.clear();
    } else {
      storageReread();
      // The same row as before the insert, so that a grid shows its records where they were.
      refill(insertOrigin_.row);
    }
    bof_ = insertOrigin_.bof;
    eof_ = insertOrigin_.eof;
  }
  recNo_ = window_.empty() ? -1 : kRecNoUnknown;
  setState(TDataSetState::Browse);
  tell([](TDataSource &s) { s.notifyDataSetChanged(); });
}

void TDataSet::deleteRecord() {
  const Operation operation(*this);
  checkActive();
  // A new record is not stored yet, so deleting it means cancelling. In edit state the stored
  // record is deleted and the pending changes go with it, without a post.
  if (state_ == TDataSetState::Insert) {
    cancel();
    return;
  }
  if (isEmpty())
    raiseError("Cannot perform this operation on an empty dataset");
  storageDelete();
  refill(window_.currentRow());
  bof_ = eof_ = window_.empty();
  recNo_ = window_.empty() ? -1 : kRecNoUnknown;
  setState(TDataSetState::Browse);
  tell([](TDataSource &s) { s.notifyDataSetChanged(); });
}

// -- Data sources -----------------------------------------------------------

void TDataSet::attachDataSource(TDataSource *source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
    sources_.push_back(source);
  windowSizeChanged();
}

void TDataSet::detachDataSource(TDataSource *source) {
  std::erase(sources_, source);
  // The source that left may have been the one wanting the most rows, so the window may now
  // shrink.
  windowSizeChanged();
}
