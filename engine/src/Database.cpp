#include "Database.h"

#include "EngineError.h"
#include "TableDefinition.h"

Database::Database(std::unique_ptr<DatabaseDriver> storage) : storage_(std::move(storage)) {}

const std::string *Database::tablePath(const std::string &table) {
  std::optional<std::string> place = storage_->find(table);
  if (!place)
    return nullptr;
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

void Database::createIndex(const std::string &table, const std::string &index, const std::string &columns) {
  if (!isValidName(index))
    throw EngineError(DBE_ERR_BAD_DEFINITION, "Index: " + index);
  storage_->createIndex(table, index, parseColumnNames(columns));
}
