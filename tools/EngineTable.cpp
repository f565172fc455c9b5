#include "tools/EngineTable.h"

#include "data/Session.h"

EngineTable::EngineTable(const std::string &database, const std::string &table, dbe_open_mode mode)
    : database_(Session().database(database)), api_(Session().api()) {
  check(api_.cursor_open(database_, table.c_str(), mode, &cursor_));
  if (const char *path = api_.database_table_path(database_, table.c_str()))
    file_ = path;
  try {
    check(api_.record_new(cursor_, &record_));
    int count = api_.cursor_column_count(cursor_);
    for (int i = 0; i < count; ++i) {
      dbe_column_info info{};
      check(api_.cursor_column(cursor_, i, &info));
      if (!info.name)
        info.name = "";
      columns_.push_back(info);
    }
  } catch (...) {
    if (record_)
      api_.record_free(record_);
    api_.cursor_close(cursor_);
    throw;
  }
}

EngineTable::~EngineTable() {
  api_.record_free(record_);
  api_.cursor_close(cursor_);
}

void EngineTable::check(dbe_result result) const { Session().check(result); }

std::vector<dbe_index_info> EngineTable::indexes() const {
  std::vector<dbe_index_info> result;
  int count = api_.cursor_index_count(cursor_);
  for (int i = 0; i < count; ++i) {
    dbe_index_info info{};
    check(api_.cursor_index(cursor_, i, &info));
    if (!info.name)
      info.name = "";
    result.push_back(info);
  }
  return result;
}

std::int64_t EngineTable::recordCount() {
  std::int64_t count = 0;
  check(api_.cursor_count(cursor_, &count));
  return count;
}

bool EngineTable::first() {
  int found = 0;
  check(api_.cursor_first(cursor_, &found));
  return found != 0;
}

bool EngineTable::next() {
  std::int64_t moved = 0;
  check(api_.cursor_move(cursor_, 1, &moved));
  return moved == 1;
}

void EngineTable::read() { check(api_.cursor_read(cursor_, record_)); }

dbe_value EngineTable::value(int column) const {
  dbe_value value{};
  check(api_.record_get(record_, column, &value));
  return value;
}

void EngineTable::clear() { api_.record_clear(record_); }

void EngineTable::setValue(int column, const dbe_value &value) {
  check(api_.record_set(record_, column, &value));
}

void EngineTable::insert() { check(api_.cursor_insert(cursor_, record_)); }
void EngineTable::begin() { check(api_.cursor_begin(cursor_)); }
void EngineTable::commit() { check(api_.cursor_commit(cursor_)); }
void EngineTable::rollback() { api_.cursor_rollback(cursor_); }
