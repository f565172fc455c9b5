#pragma once
#include "Driver.h"

#include <filesystem>

// The storage driver for table files that are SQLite 3 databases of one
// table each, opened in WAL mode and shared with other programs. A database
// is a directory; a table name without an extension means "<name>.DB".
class SqliteDriver : public StorageDriver {
public:
  // Every target that is no URI: a directory.
  bool serves(const std::string &target) const override;
  // DBE_ERR_DIRECTORY when the directory does not exist.
  std::unique_ptr<DatabaseDriver> openDatabase(const std::string &target) override;
};

// The table files of one directory, matched ignoring letter case.
class SqliteDatabase : public DatabaseDriver {
public:
  explicit SqliteDatabase(std::filesystem::path directory) : directory_(std::move(directory)) {}

  std::optional<std::string> find(const std::string &table) override;
  std::unique_ptr<TableDriver> open(const std::string &table, bool readOnly) override;
  void createTable(const std::string &table, const std::vector<ColumnSpec> &columns) override;
  void createIndex(const std::string &table, const std::string &index,
                   const std::vector<std::string> &columns) override;
  // The files of the directory that hold an SQLite database.
  std::vector<std::string> tableNames() override;
  // SQLite's online backup, into the other directory under the same file name.
  void copyTable(const std::string &table, DatabaseDriver &target) override;
  std::vector<std::string> checkTable(const std::string &table, std::string &location) override;
  // Removes what a killed create or restore left; an unfinished restore is a problem.
  DatabaseCheck checkDatabase() override;
  // From another directory: beside, checked, then renamed into place.
  void restoreTables(DatabaseDriver &backup, const std::vector<std::string> &tables,
                     const WorkProgress &progress) override;

private:
  std::optional<std::filesystem::path> findFile(const std::string &table) const;
  std::filesystem::path existingFile(const std::string &table) const; // DBE_ERR_TABLE_NOT_FOUND
  // The table's file under its one real name: links resolved; a file of
  // several hard links is refused (DBE_ERR_TABLE_IO).
  std::filesystem::path realFile(const std::string &table) const;
  std::unique_ptr<TableDriver> openFile(const std::filesystem::path &file, bool readOnly);
  std::filesystem::path directory_;
};
