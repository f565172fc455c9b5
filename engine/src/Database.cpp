#include "Database.h"

#include "EngineError.h"
#include "TableDefinition.h"
#include "text/CaseFold.h"

#include <sys/stat.h>

#include <algorithm>

namespace {
bool hasExtension(const std::string &table) { return std::filesystem::path(table).has_extension(); }

std::string withExtension(const std::string &table) { return hasExtension(table) ? table : table + ".DB"; }

// A table file name to create: a valid name and an extension of letters and digits.
void checkTableName(const std::string &file) {
  auto dot = file.rfind('.');
  if (dot == std::string::npos || !isValidName(file.substr(0, dot)) ||
      !isValidName(std::string("x").append(file, dot + 1)))
    throw EngineError(DBE_ERR_BAD_DEFINITION, "Table: " + file);
}
} // namespace

Database::Database(std::filesystem::path directory, StorageDriver &driver)
    : directory_(std::move(directory)), driver_(driver) {}

std::optional<std::filesystem::path> Database::findFile(const std::string &table) const {
  if (table.empty() || table.find('/') != std::string::npos)
    return std::nullopt;
  std::vector<std::string> names{table};
  if (!hasExtension(table))
    names.push_back(withExtension(table));
  std::error_code error;
  for (const auto &name : names) // the exact spelling first
    if (std::filesystem::is_regular_file(directory_ / name, error))
      return directory_ / name;
  for (const auto &name : names) {
    std::string wanted = utf8::foldCase(name);
    for (const auto &entry : std::filesystem::directory_iterator(directory_, error))
      if (entry.is_regular_file(error) && utf8::foldCase(entry.path().filename().string()) == wanted)
        return entry.path();
  }
  return std::nullopt;
}

std::filesystem::path Database::existingFile(const std::string &table) const {
  auto file = findFile(table);
  if (!file)
    throw EngineError(DBE_ERR_TABLE_NOT_FOUND, "File: " + (directory_ / withExtension(table)).string());
  return *file;
}

const std::string *Database::tablePath(const std::string &table) {
  auto file = findFile(table);
  if (!file)
    return nullptr;
  return &(paths_[table] = file->string());
}

std::filesystem::path Database::realFile(const std::string &table) const {
  std::filesystem::path named = existingFile(table);
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(named, error);
  if (error)
    throw EngineError(DBE_ERR_TABLE_NOT_FOUND, "File: " + named.string());
  // Record locks and the storage's side files go by the name a file is
  // opened under: through two names two programs would not see each
  // other's locks or writes.
  struct stat status {};
  if (::stat(real.c_str(), &status) == 0 && status.st_nlink > 1)
    throw EngineError(DBE_ERR_TABLE_IO,
                      {{DBE_ERR_TABLE_IO, 0, "File: " + real.string()},
                       {DBE_ERR_TABLE_IO, 0,
                        "The file has " + std::to_string(status.st_nlink) +
                            " names (hard links); a table file may have one name only"}});
  return real;
}

std::unique_ptr<Cursor> Database::open(const std::string &table, dbe_open_mode mode) {
  std::filesystem::path file = realFile(table);
  return std::make_unique<Cursor>(driver_.open(file, mode == DBE_OPEN_READ_ONLY), file);
}

void Database::createTable(const std::string &table, const std::string &columns) {
  std::string name = withExtension(table);
  checkTableName(name);
  if (findFile(name))
    throw EngineError(DBE_ERR_TABLE_EXISTS, "File: " + (directory_ / name).string());
  auto specs = parseColumnDefinitions(columns);
  driver_.createTable(directory_ / name, name.substr(0, name.rfind('.')), specs);
}

void Database::createIndex(const std::string &table, const std::string &index, const std::string &columns) {
  if (!isValidName(index))
    throw EngineError(DBE_ERR_BAD_DEFINITION, "Index: " + index);
  driver_.createIndex(realFile(table), index, parseColumnNames(columns));
}

const std::vector<std::string> &Database::tableNames() {
  tableNames_.clear();
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(directory_, error))
    if (entry.is_regular_file(error) && driver_.isTableFile(entry.path()))
      tableNames_.push_back(entry.path().filename().string());
  if (error)
    throw EngineError(DBE_ERR_DIRECTORY, "Directory: " + directory_.string());
  std::sort(tableNames_.begin(), tableNames_.end());
  return tableNames_;
}

void Database::copyTable(const std::string &table, const Database &target) {
  const std::filesystem::path from = realFile(table);
  const std::filesystem::path to = target.directory_ / from.filename();
  std::error_code error;
  if (std::filesystem::equivalent(from, to, error))
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "A table cannot be copied over itself: " + from.string());
  driver_.copyTable(from, to);
}

void Database::checkTable(const std::string &table) {
  const std::filesystem::path file = realFile(table);
  std::vector<std::string> problems;
  try {
    problems = driver_.checkTable(file);
  } catch (const EngineError &failure) {
    // A file the storage cannot even read as a table is damaged too.
    if (failure.code() != DBE_ERR_NOT_A_TABLE && failure.code() != DBE_ERR_TABLE_IO)
      throw;
    problems.push_back(failure.entries().empty() ? "" : failure.entries().back().context);
  }
  if (problems.empty())
    return;
  std::vector<EngineError::Entry> entries{{DBE_ERR_DAMAGED, 0, "File: " + file.string()}};
  for (const std::string &problem : problems)
    entries.push_back({DBE_ERR_DAMAGED, 1, problem});
  throw EngineError(DBE_ERR_DAMAGED, entries);
}
