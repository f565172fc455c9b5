#include "tools/EngineTable.h"

#include "data/Session.h"

#include <exception>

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

void EngineTable::fill(const std::vector<dbe_value> &values) {
  api_.record_clear(record_.get());
  for (std::size_t column = 0; column < columns_.size() && column < values.size(); ++column) {
    if (columns_[column].read_only)
      continue;
    check(api_.record_set(record_.get(), static_cast<int>(column), &values[column]));
  }
}

void EngineTable::forEach(const std::function<void(const dbe_record *record)> &visit) {
  // No exception may unwind through the engine: the visitor's waits for the call's end.
  struct Visit {
    const std::function<void(const dbe_record *)> &visit;
    std::exception_ptr failure;
  } state{visit, nullptr};
  const dbe_result result = api_.cursor_read_all(
      cursor_.get(),
      [](void *context, const dbe_record *record) {
        auto &state = *static_cast<Visit *>(context);
        try {
          state.visit(record);
          return 1;
        } catch (...) {
          state.failure = std::current_exception();
          return 0;
        }
      },
      &state);
  if (state.failure)
    std::rethrow_exception(state.failure);
  check(result);
}

dbe_value EngineTable::value(const dbe_record *record, int column) const {
  dbe_value value{};
  check(api_.record_get(record, column, &value));
  return value;
}

std::int64_t EngineTable::removeAll() {
  std::int64_t removed = 0;
  check(api_.cursor_remove_all(cursor_.get(), &removed));
  return removed;
}

void EngineTable::bulkBegin(int keyColumn, const std::vector<bool> &given) {
  std::vector<int> flags(given.begin(), given.end());
  check(api_.cursor_bulk_begin(cursor_.get(), keyColumn, flags.empty() ? nullptr : flags.data()));
}

void EngineTable::bulkPut(const std::vector<TValue> &values) {
  std::vector<dbe_value> engineValues;
  engineValues.reserve(values.size());
  for (const TValue &value : values)
    engineValues.push_back(engineValueOf(value));
  bulkPutValues(engineValues);
}

void EngineTable::bulkPutValues(const std::vector<dbe_value> &values) {
  fill(values);
  check(api_.cursor_bulk_put(cursor_.get(), record_.get()));
}

EngineTable::Totals EngineTable::bulkEnd() {
  Totals totals;
  check(api_.cursor_bulk_end(cursor_.get(), &totals.added, &totals.updated));
  return totals;
}

std::int64_t EngineTable::failedRecord() const { return api_.cursor_bulk_failed(cursor_.get()); }

void EngineTable::begin() { check(api_.cursor_begin(cursor_.get())); }
void EngineTable::commit() { check(api_.cursor_commit(cursor_.get())); }
// Left unchecked for the same reason as the unlock in modify: check could throw over the failure
// that led here.
void EngineTable::rollback() { api_.cursor_rollback(cursor_.get()); }
