#pragma once
#include "Cursor.h"
#include "Driver.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The directory of a database and the table files in it. A table name is
// matched against the directory's files ignoring letter case; a name
// without an extension means the standard table file "<name>.DB".
class Database {
public:
  Database(std::filesystem::path directory, StorageDriver &driver);

  const std::filesystem::path &directory() const { return directory_; }
  // The table file of a table name; nullptr when there is none. The text
  // lives as long as the database.
  const std::string *tablePath(const std::string &table);
  std::unique_ptr<Cursor> open(const std::string &table, dbe_open_mode mode);
  void createTable(const std::string &table, const std::string &columns);
  void createIndex(const std::string &table, const std::string &index, const std::string &columns);
  // The names of the table files in the directory, sorted; they live as
  // long as the database or the next call.
  const std::vector<std::string> &tableNames();
  const std::vector<std::string> &tableNamesRead() const { return tableNames_; } // as tableNames last read them
  // Copies a table into another database's directory under the same file
  // name, made or replaced whole (a backup, or a restore).
  void copyTable(const std::string &table, const Database &target);
  // DBE_ERR_DAMAGED naming the file and each damage when the table is not sound.
  void checkTable(const std::string &table);

private:
  std::optional<std::filesystem::path> findFile(const std::string &table) const;
  std::filesystem::path existingFile(const std::string &table) const; // DBE_ERR_TABLE_NOT_FOUND
  // The table's file under its one real name: links resolved; a file of
  // several hard links is refused (DBE_ERR_TABLE_IO).
  std::filesystem::path realFile(const std::string &table) const;
  std::filesystem::path directory_;
  StorageDriver &driver_;
  std::map<std::string, std::string> paths_;
  std::vector<std::string> tableNames_;
};
