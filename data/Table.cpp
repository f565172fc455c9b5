/*
 * Carries out the storage steps of a data set on an engine cursor. Opening gets the connection
 * from the session, then the cursor, the column list and three record buffers; closing gives them
 * back in the opposite order. Reads land in one buffer and become current only on success, and
 * edits go through a buffer of their own. Rows are converted by toRow() and fromRow(), which share
 * the engine's column numbering with columns_. Most failures leave as exceptions through the
 * session's check().
 */
#include "data/Table.h"

#include "data/ColumnField.h"
#include "data/EngineCursor.h"
#include "data/Exceptions.h"
#include "data/FieldRules.h"
#include "data/Session.h"

#include <utility>

struct TTable::Handles {
  // Declared first and so destroyed last: the records were made from this cursor and must go
  // before it.
  EngineCursor cursor;
  EngineRecord current; // the current record as last read: its place in the order
  EngineRecord edit;    // the record locked, modified or inserted
  EngineRecord scratch; // where a read lands before it becomes current
  std::vector<EngineRecord> fetched;

  static TRow toRow(const std::vector<TColumnDef> &columns, const EngineRecord &record);
  static void fromRow(const std::vector<TColumnDef> &columns, const TRow &row, const EngineRecord &record);
};

namespace {
// Asked for at each call, not kept: a session shutdown unloads the library and its function table.
// Throws when the session is not active.
const dbe_api &api() { return Session().api(); }
} // namespace

TTable::TTable() : h_(std::make_unique<Handles>()) {}

TTable::~TTable() { close(); }

void TTable::check(int result) const { Session().check(result); }

// On a closed table the name is only noted, and openStorage() applies it. On an open one it is
// stored after the engine has accepted it, so a failed switch leaves the old name standing.
void TTable::setIndexName(const std::string &n) {
  if (!active()) {
    indexName_ = n;
    return;
  }
  const TEngineWait waiting;
  checkBrowseMode();
  check(api().cursor_set_index(h_->cursor.get(), n.c_str()));
  indexName_ = n;
  resync();
}

std::vector<TIndexDef> TTable::indexDefs() const {
  std::vector<TIndexDef> defs;
  if (!h_->cursor)
    return defs;
  for (const dbe_index_info &info : engineIndexes(h_->cursor.get())) {
    TIndexDef def{info.name, {}, info.is_default != 0, info.unique != 0};
    // The engine numbers columns from 0, as columns_ does; at() throws if a number lies outside
    // the list.
    for (int c = 0; c < info.column_count; ++c)
      def.fields.push_back(columns_.at(info.columns[c]).name);
    defs.push_back(std::move(def));
  }
  return defs;
}

// -- Opening ----------------------------------------------------------------

void TTable::openStorage() {
  const TEngineWait waiting;
  dbe_database *database = Session().database(databaseName_);
  const dbe_open_mode mode = readOnly_ ? DBE_OPEN_READ_ONLY : DBE_OPEN_READ_WRITE;
  int result = api().cursor_open(database, tableName_.c_str(), mode, h_->cursor.receive(api()));
  openedReadOnly_ = false;
  // The engine refuses read-write on a table it can only read, so a second open asks for reading
  // only. openedReadOnly_ then makes storageCanModify() false although readOnly_ was not set.
  if (result == DBE_ERR_READ_ONLY && mode == DBE_OPEN_READ_WRITE) {
    h_->cursor.abandon();
    result = api().cursor_open(database, tableName_.c_str(), DBE_OPEN_READ_ONLY, h_->cursor.receive(api()));
    openedReadOnly_ = true;
  }
  if (result != DBE_OK) {
    h_->cursor.abandon();
    check(result);
  }
  // The cursor is open from here on. If the index, the columns or a buffer fails, it is closed
  // again before the error goes on, so no half-opened table remains.
  try {
    if (!indexName_.empty())
      check(api().cursor_set_index(h_->cursor.get(), indexName_.c_str()));
    readColumns();
    h_->current = newEngineRecord(h_->cursor.get());
    h_->edit = newEngineRecord(h_->cursor.get());
    h_->scratch = newEngineRecord(h_->cursor.get());
  } catch (...) {
    closeStorage();
    throw;
  }
}

void TTable::readColumns() {
  columns_.clear();
  for (const dbe_column_info &info : engineColumns(h_->cursor.get())) {
    // A column of a type of no kind here takes typed text only when the
    // table gives that text back as it was written.
    const bool typedTextChanges = info.kind == DBE_KIND_UNKNOWN && !info.text_exact;
    columns_.push_back({info.name, columnFieldKind(info.kind), info.size, info.required != 0,
                        info.read_only != 0 || typedTextChanges, info.precision, info.scale});
  }
}

void TTable::closeStorage() {
  if (!h_->cursor)
    return;
  // The session may have been shut down while this table was open. Closing a handle would then
  // call into an unloaded library, so the handles are abandoned first and the resets below find
  // nothing to free.
  if (!Session().active()) {
    // The engine is gone already, and every handle with it.
    for (EngineRecord *record : {&h_->current, &h_->edit, &h_->scratch})
      record->abandon();
    for (EngineRecord &record : h_->fetched)
      record.abandon();
    h_->cursor.abandon();
  }
  // Records go before the cursor they were made from, as the engine's interface demands.
  h_->fetched.clear();
  for (EngineRecord *record : {&h_->current, &h_->edit, &h_->scratch})
    record->reset();
  h_->cursor.reset();
  columns_.clear();
}

// -- Moving -----------------------------------------------------------------

bool TTable::storageFirst() {
  const TEngineWait waiting;
  int found = 0;
  check(api().cursor_first(h_->cursor.get(), &found));
  return found != 0;
}

bool TTable::storageLast() {
  const TEngineWait waiting;
  int found = 0;
  check(api().cursor_last(h_->cursor.get(), &found));
  return found != 0;
}

// Stops at the first or last record and returns the distance really covered, with its sign: -10
// from record 4 gives -3.
std::int64_t TTable::storageMove(std::int64_t distance) {
  const TEngineWait waiting;
  std::int64_t moved = 0;
  check(api().cursor_move(h_->cursor.get(), distance, &moved));
  return moved;
}

bool TTable::storageGotoNumber(std::int64_t number) {
  const TEngineWait waiting;
  int found = 0;
  check(api().cursor_goto_number(h_->cursor.get(), number, &found));
  return found != 0;
}

// Reads into scratch so that current, the record compared with, stays as it was. A failed read
// counts as "no" and is not thrown.
bool TTable::storageOnCurrentRecord() {
  return api().cursor_read(h_->cursor.get(), h_->scratch.get()) == DBE_OK &&
         api().record_same_place(h_->scratch.get(), h_->current.get()) != 0;
}

bool TTable::storageLocate(int column, const std::string &text, TLocateOptions options) {
  const TEngineWait waiting;
  const dbe_locate_mode mode = options.partialKey ? DBE_LOCATE_PREFIX_NOCASE : DBE_LOCATE_EXACT;
  int found = 0;
  check(api().cursor_locate(h_->cursor.get(), column, text.c_str(), mode, &found));
  return found != 0;
}

// A failure gives -1 instead of an exception; 0 means the cursor stands on no record.
std::int64_t TTable::storageRecNo() {
  const TEngineWait waiting;
  std::int64_t number = -1;
  return api().cursor_number(h_->cursor.get(), &number) == DBE_OK ? number : -1;
}

std::int64_t TTable::storageRecordCount() const {
  const TEngineWait waiting;
  std::int64_t count = -1;
  return api().cursor_count(h_->cursor.get(), &count) == DBE_OK ? count : -1;
}

TDataSet::TPosition TTable::storagePosition() {
  const TEngineWait waiting;
  std::int64_t number = -1, count = -1;
  if (api().cursor_position(h_->cursor.get(), &number, &count) != DBE_OK)
    return {};
  return {number, count};
}

// -- Reading ----------------------------------------------------------------

bool TTable::storageRead(TRow &row) {
  const TEngineWait waiting;
  int result = api().cursor_read(h_->cursor.get(), h_->scratch.get());
  if (result == DBE_ERR_RECORD_NOT_FOUND) {
    // Another program removed it: the record now in its place is current.
    int found = 0;
    // current still holds the place of the record last read, which is how the engine finds what
    // stands there now.
    check(api().cursor_goto_record(h_->cursor.get(), h_->current.get(), &found));
    result = api().cursor_read(h_->cursor.get(), h_->scratch.get());
  }
  if (result == DBE_ERR_NO_CURRENT_RECORD)
    return false;
  check(result);
  // Swapped only after a good read: a failure leaves current, and with it the known place,
  // untouched. The old buffer serves as the next scratch.
  std::swap(h_->current, h_->scratch);
  row = Handles::toRow(columns_, h_->current);
  return true;
}

void TTable::setFollower(const TField *field, TDataSet *follower, const TField *followerField) {
  if (!h_->cursor)
    return;
  const auto *table = dynamic_cast<const TTable *>(follower);
  // Both fields and an open TTable are needed; otherwise the call below passes -1 and null, which
  // ends any following set up earlier.
  const bool follows = field && followerField && table && table->h_->cursor;
  // A follower that cannot follow is no failure: its reads only cost a round trip of their own.
  api().cursor_follow(h_->cursor.get(), follows ? field->columnNo() : -1,
                      follows ? table->h_->cursor.get() : nullptr, follows ? followerField->columnNo() : -1);
}

void TTable::storageUnlockAndReread() {
  const TEngineWait waiting;
  const int result = api().cursor_read(h_->cursor.get(), h_->scratch.get());
  // With no record to return to, only the lock is released. Otherwise unlocking and going to the
  // record just read share one engine call.
  if (result == DBE_ERR_NO_CURRENT_RECORD) {
    storageUnlock();
    return;
  }
  check(result);
  int found = 0;
  check(api().cursor_unlock_to_record(h_->cursor.get(), h_->scratch.get(), &found));
}

void TTable::storageReread() {
  const TEngineWait waiting;
  const int result = api().cursor_read(h_->cursor.get(), h_->scratch.get());
  if (result == DBE_ERR_NO_CURRENT_RECORD)
    return;
  check(result);
  int found = 0;
  check(api().cursor_goto_record(h_->cursor.get(), h_->scratch.get(), &found));
}

std::vector<TDataSet::TRow> TTable::storageFetch(int direction, int count) {
  const TEngineWait waiting;
  // Buffers are kept between calls and only grow. After a fetch of 50, one of 10 passes 50
  // pointers, but count limits the engine to the first 10.
  while (static_cast<int>(h_->fetched.size()) < count)
    h_->fetched.push_back(newEngineRecord(h_->cursor.get()));
  std::vector<dbe_record *> records;
  for (const EngineRecord &record : h_->fetched)
    records.push_back(record.get());
  int fetched = 0;
  check(api().cursor_fetch(h_->cursor.get(), direction, count, records.data(), &fetched));
  std::vector<TRow> rows;
  rows.reserve(fetched);
  // Nearest first: from record 10, direction -1 and count 3 give 9, 8, 7.
  for (int i = 0; i < fetched; ++i)
    rows.push_back(Handles::toRow(columns_, h_->fetched[i]));
  return rows;
}

TDataSet::TRow TTable::Handles::toRow(const std::vector<TColumnDef> &columns, const EngineRecord &record) {
  TRow row(columns.size());
  for (std::size_t column = 0; column < columns.size(); ++column) {
    dbe_value value{};
    Session().check(api().record_get(record.get(), static_cast<int>(column), &value));
    row[column] = fieldValueOf(value, columns[column].kind);
  }
  return row;
}

// -- Writing ----------------------------------------------------------------

void TTable::Handles::fromRow(const std::vector<TColumnDef> &columns, const TRow &row,
                              const EngineRecord &record) {
  // A row shorter than the columns, or a read-only column, leaves the record's own value in place:
  // the locked one when modifying, blank when inserting.
  for (std::size_t column = 0; column < columns.size() && column < row.size(); ++column) {
    if (columns[column].readOnly)
      continue;
    const dbe_value value = engineValueOf(row[column]);
    Session().check(api().record_set(record.get(), static_cast<int>(column), &value));
  }
}

void TTable::storageLock(TRow &row) {
  const TEngineWait waiting;
  check(api().cursor_lock(h_->cursor.get(), h_->edit.get()));
  // The row is refilled from the locked record, so editing starts from what is stored now, not
  // from an earlier read.
  row = Handles::toRow(columns_, h_->edit);
}

// Sends the lock with another cursor's next round trip for storageLock() to claim. If it is never
// claimed, storageUnlock() must still release it.
void TTable::storageLockAlong() { check(api().cursor_lock_along(h_->cursor.get())); }

void TTable::storageUnlock() {
  const TEngineWait waiting;
  check(api().cursor_unlock(h_->cursor.get()));
}

void TTable::storageModify(const TRow &row) {
  const TEngineWait waiting;
  // Written over the record that storageLock() filled, so columns that fromRow() skips keep their
  // stored values.
  Handles::fromRow(columns_, row, h_->edit);
  check(api().cursor_modify(h_->cursor.get(), h_->edit.get()));
}

void TTable::storageInsert(const TRow &row) {
  const TEngineWait waiting;
  // edit may still hold an earlier record. Without clearing, its place and the columns that
  // fromRow() skips would carry over into the new one.
  api().record_clear(h_->edit.get());
  Handles::fromRow(columns_, row, h_->edit);
  check(api().cursor_insert(h_->cursor.get(), h_->edit.get()));
}

void TTable::storageDelete() {
  const TEngineWait waiting;
  const int result = api().cursor_delete(h_->cursor.get());
  if (result == DBE_ERR_RECORD_NOT_FOUND) {
    // Another program deleted it first: done all the same.
    int found = 0;
    check(api().cursor_goto_record(h_->cursor.get(), h_->current.get(), &found));
    return;
  }
  check(result);
}
