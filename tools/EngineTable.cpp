/*
 * Wraps one engine cursor and one record buffer, and turns result codes into exceptions through
 * check. Reading takes three steps: place the cursor with first, next or locate, call read to fill
 * record_, then take single values from it. Inserting and modifying write to that same buffer, so
 * values wanted from an earlier read must be taken first.
 */
#include "tools/EngineTable.h"

#include "data/Session.h"

EngineTable::EngineTable(const std::string &database, const std::string &table, dbe_open_mode mode)
    : database_(Session().database(database)), api_(Session().api()) {
  const dbe_result result = api_.cursor_open(database_, table.c_str(), mode, cursor_.receive(api_));
  if (result != DBE_OK) {
    // check throws for this result, so the cursor has to be abandoned before it is called.
    cursor_.abandon();
    check(result);
  }
  if (const char *path = api_.database_table_path(database_, table.c_str()))
    file_ = path;
  record_ = newEngineRecord(cursor_.get());
  columns_ = engineColumns(cursor_.get());
}

void EngineTable::check(dbe_result result) const { Session().check(result); }

std::int64_t EngineTable::recordCount() {
  std::int64_t count = 0;
  check(api_.cursor_count(cursor_.get(), &count));
  return count;
}

bool EngineTable::first() {
  int found = 0;
  check(api_.cursor_first(cursor_.get(), &found));
  return found != 0;
}

bool EngineTable::next() {
  std::int64_t moved = 0;
  check(api_.cursor_move(cursor_.get(), 1, &moved));
  // When the cursor cannot go on by one, moved is not 1, which is what ends a reading loop.
  return moved == 1;
}

void EngineTable::read() { check(api_.cursor_read(cursor_.get(), record_.get())); }

dbe_value EngineTable::value(int column) const {
  dbe_value value{};
  check(api_.record_get(record_.get(), column, &value));
  return value;
}

void EngineTable::insert(const std::vector<TValue> &values) {
  std::vector<dbe_value> engineValues;
  for (const TValue &value : values)
    engineValues.push_back(engineValueOf(value));
  insertValues(engineValues);
}

void EngineTable::insertValues(const std::vector<dbe_value> &values) {
  // Clearing drops what an earlier record left in the buffer: with five columns and three values,
  // columns 3 and 4 are not set below and must not keep old data.
  api_.record_clear(record_.get());
  for (std::size_t column = 0; column < columns_.size() && column < values.size(); ++column) {
    if (columns_[column].read_only)
      continue;
    check(api_.record_set(record_.get(), static_cast<int>(column), &values[column]));
  }
  check(api_.cursor_insert(cursor_.get(), record_.get()));
}

bool EngineTable::locate(int column, const std::string &text) {
  int found = 0;
  check(api_.cursor_locate(cursor_.get(), column, text.c_str(), DBE_LOCATE_EXACT, &found));
  return found != 0;
}

void EngineTable::modify(const std::vector<TValue> &values, const std::vector<bool> &given) {
  // Locking stands outside the try, so a lock that failed is not followed by an unlock. given
  // needs an entry for each column visited below.
  check(api_.cursor_lock(cursor_.get(), record_.get()));
  try {
    for (std::size_t column = 0; column < columns_.size() && column < values.size(); ++column) {
      if (columns_[column].read_only || !given[column])
        continue;
      const dbe_value value = engineValueOf(values[column]);
      check(api_.record_set(record_.get(), static_cast<int>(column), &value));
    }
    check(api_.cursor_modify(cursor_.get(), record_.get()));
  } catch (...) {
    // The result is not checked, since a throw here would replace the failure being passed on.
    api_.cursor_unlock(cursor_.get());
    throw;
  }
}

void EngineTable::deleteCurrent() { check(api_.cursor_delete(cursor_.get())); }

void EngineTable::begin() { check(api_.cursor_begin(cursor_.get())); }
void EngineTable::commit() { check(api_.cursor_commit(cursor_.get())); }
// Left unchecked for the same reason as the unlock in modify: check could throw over the failure
// that led here.
void EngineTable::rollback() { api_.cursor_rollback(cursor_.get()); }
