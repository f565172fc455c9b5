#include "data/Table.h"

#include "data/ColumnField.h"
#include "data/FieldRules.h"
#include "data/Exceptions.h"
#include "data/Session.h"

#include <utility>

TTable::TTable() = default;

TTable::~TTable() { close(); }

const dbe_api &TTable::api() const { return Session().api(); }

void TTable::check(int result) const { Session().check(result); }

void TTable::setIndexName(const std::string &n) {
  if (!active()) {
    indexName_ = n;
    return;
  }
  checkBrowseMode();
  check(api().cursor_set_index(cursor_.get(), n.c_str()));
  indexName_ = n;
  resync();
}

std::vector<TIndexDef> TTable::indexDefs() const {
  std::vector<TIndexDef> defs;
  if (!cursor_)
    return defs;
  for (const dbe_index_info &info : engineIndexes(cursor_.get())) {
    TIndexDef def{info.name, {}, info.is_default != 0, info.unique != 0};
    for (int c = 0; c < info.column_count; ++c)
      def.fields.push_back(columns_.at(info.columns[c]).name);
    defs.push_back(std::move(def));
  }
  return defs;
}

// -- Opening ----------------------------------------------------------------

void TTable::openStorage() {
  dbe_database *database = Session().database(databaseName_);
  const dbe_open_mode mode = readOnly_ ? DBE_OPEN_READ_ONLY : DBE_OPEN_READ_WRITE;
  int result = api().cursor_open(database, tableName_.c_str(), mode, cursor_.receive(api()));
  openedReadOnly_ = false;
  if (result == DBE_ERR_READ_ONLY && mode == DBE_OPEN_READ_WRITE) {
    cursor_.abandon();
    result = api().cursor_open(database, tableName_.c_str(), DBE_OPEN_READ_ONLY, cursor_.receive(api()));
    openedReadOnly_ = true;
  }
  if (result != DBE_OK) {
    cursor_.abandon();
    check(result);
  }
  try {
    if (!indexName_.empty())
      check(api().cursor_set_index(cursor_.get(), indexName_.c_str()));
    readColumns();
    current_ = newEngineRecord(cursor_.get());
    edit_ = newEngineRecord(cursor_.get());
    scratch_ = newEngineRecord(cursor_.get());
  } catch (...) {
    closeStorage();
    throw;
  }
}

void TTable::readColumns() {
  columns_.clear();
  for (const dbe_column_info &info : engineColumns(cursor_.get())) {
    // A column of a type of no kind here takes typed text only when the
    // table gives that text back as it was written.
    const bool typedTextChanges = info.kind == DBE_KIND_UNKNOWN && !info.text_exact;
    columns_.push_back({info.name, columnFieldKind(info.kind), info.size, info.required != 0,
                        info.read_only != 0 || typedTextChanges, info.precision, info.scale});
  }
}

void TTable::closeStorage() {
  if (!cursor_)
    return;
  if (!Session().active()) {
    // The engine is gone already, and every handle with it.
    for (EngineRecord *record : {&current_, &edit_, &scratch_})
      record->abandon();
    for (EngineRecord &record : fetched_)
      record.abandon();
    cursor_.abandon();
  }
  fetched_.clear();
  for (EngineRecord *record : {&current_, &edit_, &scratch_})
    record->reset();
  cursor_.reset();
  columns_.clear();
}

// -- Moving -----------------------------------------------------------------

bool TTable::storageFirst() {
  int found = 0;
  check(api().cursor_first(cursor_.get(), &found));
  return found != 0;
}

bool TTable::storageLast() {
  int found = 0;
  check(api().cursor_last(cursor_.get(), &found));
  return found != 0;
}

std::int64_t TTable::storageMove(std::int64_t distance) {
  std::int64_t moved = 0;
  check(api().cursor_move(cursor_.get(), distance, &moved));
  return moved;
}

bool TTable::storageGotoNumber(std::int64_t number) {
  int found = 0;
  check(api().cursor_goto_number(cursor_.get(), number, &found));
  return found != 0;
}

bool TTable::storageLocate(int column, const std::string &text, TLocateOptions options) {
  const dbe_locate_mode mode = options.partialKey ? DBE_LOCATE_PREFIX_NOCASE : DBE_LOCATE_EXACT;
  int found = 0;
  check(api().cursor_locate(cursor_.get(), column, text.c_str(), mode, &found));
  return found != 0;
}

std::int64_t TTable::storageRecNo() {
  std::int64_t number = -1;
  return api().cursor_number(cursor_.get(), &number) == DBE_OK ? number : -1;
}

std::int64_t TTable::storageRecordCount() const {
  std::int64_t count = -1;
  return api().cursor_count(cursor_.get(), &count) == DBE_OK ? count : -1;
}

// -- Reading ----------------------------------------------------------------

bool TTable::storageRead(TRow &row) {
  int result = api().cursor_read(cursor_.get(), scratch_.get());
  if (result == DBE_ERR_RECORD_NOT_FOUND) {
    // Another program removed it: the record now in its place is current.
    int found = 0;
    check(api().cursor_goto_record(cursor_.get(), current_.get(), &found));
    result = api().cursor_read(cursor_.get(), scratch_.get());
  }
  if (result == DBE_ERR_NO_CURRENT_RECORD)
    return false;
  check(result);
  std::swap(current_, scratch_);
  row = toRow(current_);
  return true;
}

void TTable::storageReread() {
  const int result = api().cursor_read(cursor_.get(), scratch_.get());
  if (result == DBE_ERR_NO_CURRENT_RECORD)
    return;
  check(result);
  int found = 0;
  check(api().cursor_goto_record(cursor_.get(), scratch_.get(), &found));
}

std::vector<TDataSet::TRow> TTable::storageFetch(int direction, int count) {
  while (static_cast<int>(fetched_.size()) < count)
    fetched_.push_back(newEngineRecord(cursor_.get()));
  std::vector<dbe_record *> records;
  for (const EngineRecord &record : fetched_)
    records.push_back(record.get());
  int fetched = 0;
  check(api().cursor_fetch(cursor_.get(), direction, count, records.data(), &fetched));
  std::vector<TRow> rows;
  rows.reserve(fetched);
  for (int i = 0; i < fetched; ++i)
    rows.push_back(toRow(fetched_[i]));
  return rows;
}

TDataSet::TRow TTable::toRow(const EngineRecord &record) const {
  TRow row(columns_.size());
  for (std::size_t column = 0; column < columns_.size(); ++column) {
    dbe_value value{};
    check(api().record_get(record.get(), static_cast<int>(column), &value));
    row[column] = fieldValueOf(value, columns_[column].kind);
  }
  return row;
}

// -- Writing ----------------------------------------------------------------

void TTable::fromRow(const TRow &row, const EngineRecord &record) const {
  for (std::size_t column = 0; column < columns_.size() && column < row.size(); ++column) {
    if (columns_[column].readOnly)
      continue;
    const dbe_value value = engineValueOf(row[column]);
    check(api().record_set(record.get(), static_cast<int>(column), &value));
  }
}

void TTable::storageLock(TRow &row) {
  check(api().cursor_lock(cursor_.get(), edit_.get()));
  row = toRow(edit_);
}

void TTable::storageUnlock() { check(api().cursor_unlock(cursor_.get())); }

void TTable::storageModify(const TRow &row) {
  fromRow(row, edit_);
  const TEngineNotice writing(Session().onEngineWriting);
  check(api().cursor_modify(cursor_.get(), edit_.get()));
}

void TTable::storageInsert(const TRow &row) {
  api().record_clear(edit_.get());
  fromRow(row, edit_);
  const TEngineNotice writing(Session().onEngineWriting);
  check(api().cursor_insert(cursor_.get(), edit_.get()));
}

void TTable::storageDelete() {
  const int result = [this] {
    const TEngineNotice writing(Session().onEngineWriting);
    return api().cursor_delete(cursor_.get());
  }();
  if (result == DBE_ERR_RECORD_NOT_FOUND) {
    // Another program deleted it first: done all the same.
    int found = 0;
    check(api().cursor_goto_record(cursor_.get(), current_.get(), &found));
    return;
  }
  check(result);
}
