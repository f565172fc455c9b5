#include "data/Table.h"

#include "data/ColumnField.h"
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
  check(api().cursor_set_index(cursor_, n.c_str()));
  indexName_ = n;
  resync();
}

std::vector<TIndexDef> TTable::indexDefs() const {
  std::vector<TIndexDef> defs;
  if (!cursor_)
    return defs;
  const int count = api().cursor_index_count(cursor_);
  for (int i = 0; i < count; ++i) {
    dbe_index_info info{};
    check(api().cursor_index(cursor_, i, &info));
    TIndexDef def{info.name ? info.name : "", {}, info.is_default != 0, info.unique != 0};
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
  int result = api().cursor_open(database, tableName_.c_str(), mode, &cursor_);
  openedReadOnly_ = false;
  if (result == DBE_ERR_READ_ONLY && mode == DBE_OPEN_READ_WRITE) {
    result = api().cursor_open(database, tableName_.c_str(), DBE_OPEN_READ_ONLY, &cursor_);
    openedReadOnly_ = true;
  }
  if (result != DBE_OK) {
    cursor_ = nullptr;
    check(result);
  }
  try {
    if (!indexName_.empty())
      check(api().cursor_set_index(cursor_, indexName_.c_str()));
    readColumns();
    check(api().record_new(cursor_, &current_));
    check(api().record_new(cursor_, &edit_));
    check(api().record_new(cursor_, &scratch_));
  } catch (...) {
    closeStorage();
    throw;
  }
}

void TTable::readColumns() {
  columns_.clear();
  const int count = api().cursor_column_count(cursor_);
  for (int i = 0; i < count; ++i) {
    dbe_column_info info{};
    check(api().cursor_column(cursor_, i, &info));
    // A column of a type of no kind here takes typed text only when the
    // table gives that text back as it was written.
    const bool typedTextChanges = info.kind == DBE_KIND_UNKNOWN && !info.text_exact;
    columns_.push_back({info.name ? info.name : "", columnFieldKind(info.kind), info.size, info.required != 0,
                        info.read_only != 0 || typedTextChanges, info.precision, info.scale});
  }
}

void TTable::freeRecords() {
  for (dbe_record *record : fetched_)
    api().record_free(record);
  fetched_.clear();
  for (dbe_record **record : {&current_, &edit_, &scratch_}) {
    if (*record)
      api().record_free(*record);
    *record = nullptr;
  }
}

void TTable::closeStorage() {
  if (!cursor_)
    return;
  if (!Session().active()) {
    // The engine is gone already, and every handle with it.
    cursor_ = nullptr;
    current_ = edit_ = scratch_ = nullptr;
    fetched_.clear();
    columns_.clear();
    return;
  }
  freeRecords();
  api().cursor_close(cursor_);
  cursor_ = nullptr;
  columns_.clear();
}

// -- Moving -----------------------------------------------------------------

bool TTable::storageFirst() {
  int found = 0;
  check(api().cursor_first(cursor_, &found));
  return found != 0;
}

bool TTable::storageLast() {
  int found = 0;
  check(api().cursor_last(cursor_, &found));
  return found != 0;
}

std::int64_t TTable::storageMove(std::int64_t distance) {
  std::int64_t moved = 0;
  check(api().cursor_move(cursor_, distance, &moved));
  return moved;
}

bool TTable::storageGotoNumber(std::int64_t number) {
  int found = 0;
  check(api().cursor_goto_number(cursor_, number, &found));
  return found != 0;
}

bool TTable::storageLocate(int column, const std::string &text, TLocateOptions options) {
  const dbe_locate_mode mode = options.partialKey ? DBE_LOCATE_PREFIX_NOCASE : DBE_LOCATE_EXACT;
  int found = 0;
  check(api().cursor_locate(cursor_, column, text.c_str(), mode, &found));
  return found != 0;
}

std::int64_t TTable::storageRecNo() {
  std::int64_t number = -1;
  return api().cursor_number(cursor_, &number) == DBE_OK ? number : -1;
}

std::int64_t TTable::storageRecordCount() const {
  std::int64_t count = -1;
  return api().cursor_count(cursor_, &count) == DBE_OK ? count : -1;
}

// -- Reading ----------------------------------------------------------------

bool TTable::storageRead(TRow &row) {
  int result = api().cursor_read(cursor_, scratch_);
  if (result == DBE_ERR_RECORD_NOT_FOUND) {
    // Another program removed it: the record now in its place is current.
    int found = 0;
    check(api().cursor_goto_record(cursor_, current_, &found));
    result = api().cursor_read(cursor_, scratch_);
  }
  if (result == DBE_ERR_NO_CURRENT_RECORD)
    return false;
  check(result);
  std::swap(current_, scratch_);
  row = toRow(current_);
  return true;
}

std::vector<TDataSet::TRow> TTable::storageFetch(int direction, int count) {
  while (static_cast<int>(fetched_.size()) < count) {
    dbe_record *record = nullptr;
    check(api().record_new(cursor_, &record));
    fetched_.push_back(record);
  }
  int fetched = 0;
  check(api().cursor_fetch(cursor_, direction, count, fetched_.data(), &fetched));
  std::vector<TRow> rows;
  rows.reserve(fetched);
  for (int i = 0; i < fetched; ++i)
    rows.push_back(toRow(fetched_[i]));
  return rows;
}

TDataSet::TRow TTable::toRow(const dbe_record *record) const {
  TRow row(columns_.size());
  for (std::size_t column = 0; column < columns_.size(); ++column) {
    dbe_value value{};
    check(api().record_get(record, static_cast<int>(column), &value));
    if (value.is_null)
      continue;
    switch (valueAlternative(columns_[column].kind)) {
    case TValueAlternative::Text:
      row[column] = std::string(value.text ? value.text : "", value.text ? value.length : 0);
      break;
    case TValueAlternative::Floating: row[column] = value.number; break;
    case TValueAlternative::Whole: row[column] = value.integer; break;
    }
  }
  return row;
}

// -- Writing ----------------------------------------------------------------

void TTable::fromRow(const TRow &row, dbe_record *record) const {
  for (std::size_t column = 0; column < columns_.size() && column < row.size(); ++column) {
    if (columns_[column].readOnly)
      continue;
    dbe_value value{};
    const TValue &stored = row[column];
    value.is_null = isBlank(stored) ? 1 : 0;
    if (const auto *text = std::get_if<std::string>(&stored)) {
      value.text = text->c_str();
      value.length = text->size();
    } else if (const auto *whole = std::get_if<std::int64_t>(&stored)) {
      value.integer = *whole;
      value.number = static_cast<double>(*whole);
    } else if (const auto *number = std::get_if<double>(&stored)) {
      value.number = *number; // only floating-point columns take these (an amount may exceed 64 bits)
    }
    check(api().record_set(record, static_cast<int>(column), &value));
  }
}

void TTable::storageLock(TRow &row) {
  check(api().cursor_lock(cursor_, edit_));
  row = toRow(edit_);
}

void TTable::storageUnlock() { check(api().cursor_unlock(cursor_)); }

void TTable::storageModify(const TRow &row) {
  fromRow(row, edit_);
  check(api().cursor_modify(cursor_, edit_));
}

void TTable::storageInsert(const TRow &row) {
  api().record_clear(edit_);
  fromRow(row, edit_);
  check(api().cursor_insert(cursor_, edit_));
}

void TTable::storageDelete() {
  const int result = api().cursor_delete(cursor_);
  if (result == DBE_ERR_RECORD_NOT_FOUND) {
    // Another program deleted it first: done all the same.
    int found = 0;
    check(api().cursor_goto_record(cursor_, current_, &found));
    return;
  }
  check(result);
}
