#pragma once
#include "Driver.h"

// The storage driver for table files that are SQLite 3 databases of one
// table each, opened in WAL mode and shared with other programs.
class SqliteDriver : public StorageDriver {
public:
  std::unique_ptr<TableDriver> open(const std::filesystem::path &file, bool readOnly) override;
  void createTable(const std::filesystem::path &file, const std::string &table,
                   const std::vector<ColumnSpec> &columns) override;
  void createIndex(const std::filesystem::path &file, const std::string &index,
                   const std::vector<std::string> &columns) override;
  bool isTableFile(const std::filesystem::path &file) override;
  void copyTable(const std::filesystem::path &from, const std::filesystem::path &to) override;
  std::vector<std::string> checkTable(const std::filesystem::path &file) override;

private:
  std::unique_ptr<TableDriver> openFile(const std::filesystem::path &file, bool readOnly);
};
