/*
 * Passes requests from callers to the storage driver, parsing column texts and testing index names
 * on the way. Answers handed out by pointer or reference are first kept in members, so they
 * outlive the call. The two checks turn the driver's lists of problems into one DBE_ERR_DAMAGED
 * error.
 */
#include "Database.h"

#include "EngineError.h"
#include "TableDefinition.h"

Database::Database(std::unique_ptr<DatabaseDriver> storage) : storage_(std::move(storage)) {}

const std::string *Database::tablePath(const std::string &table) {
  std::optional<std::string> place = storage_->find(table);
  if (!place)
    return nullptr;
  // Adding other tables to the map does not move this string, so pointers given earlier hold.
  // Asking again with the same spelling rewrites the text behind them.
  std::string &kept = paths_[table];
  kept = std::move(*place);
  return &kept;
}

std::unique_ptr<Cursor> Database::open(const std::string &table, dbe_open_mode mode) {
  return std::make_unique<Cursor>(storage_->open(table, mode == DBE_OPEN_READ_ONLY));
}

void Database::createTable(const std::string &table, const std::string &columns) {
  storage_->createTable(table, parseColumnDefinitions(columns));
}

const std::vector<std::string> &Database::tableNames() {
  tableNames_ = storage_->tableNames();
  return tableNames_;
}

bool Database::adoptTable(const std::string &table) { return storage_->adoptTable(table); }

void Database::copyTable(const std::string &table, Database &target) {
  storage_->copyTable(table, *target.storage_);
}

void Database::checkTable(const std::string &table) {
  // Starts as the table's name, so a check that throws before setting the place still has
  // something to report.
  std::string location = table;
  std::vector<std::string> problems;
  try {
    problems = storage_->checkTable(table, location);
  } catch (const EngineError &failure) {
    // A table the storage cannot even read as one is damaged too.
    if (failure.code() != DBE_ERR_NOT_A_TABLE && failure.code() != DBE_ERR_TABLE_IO)
      throw;
    // Pushed even when the text is empty: an empty list would pass the table as sound.
    problems.push_back(failure.entries().empty() ? "" : failure.entries().back().context);
  }
  if (problems.empty())
    return;
  std::vector<EngineError::Entry> entries{{DBE_ERR_DAMAGED, 0, "File: " + location}};
  for (const std::string &problem : problems)
    entries.push_back({DBE_ERR_DAMAGED, 1, problem});
  throw EngineError(DBE_ERR_DAMAGED, entries);
}

void Database::check() {
  checkNotes_.clear();
  DatabaseCheck found = storage_->checkDatabase();
  // Gathered before the throw below, so the notes can be read after a failed check too.
  for (const std::string &note : found.notes)
    checkNotes_ += note + "\n";
  if (found.problems.empty())
    return;
  std::vector<EngineError::Entry> entries;
  for (const std::string &problem : found.problems)
    entries.push_back({DBE_ERR_DAMAGED, 0, problem});
  throw EngineError(DBE_ERR_DAMAGED, entries);
}

void Database::createIndex(const std::string &table, const std::string &index, const std::string &columns) {
  if (!isValidName(index))
    throw EngineError(DBE_ERR_BAD_DEFINITION, "Index: " + index);
  storage_->createIndex(table, index, parseColumnNames(columns));
}
