#pragma once
#include "Cursor.h"
#include "Driver.h"

#include <map>
#include <memory>
#include <string>

// One database an alias names, whatever driver keeps it: the engine's checks
// of names and column lists in front of the driver's own database.
class Database {
public:
  explicit Database(std::unique_ptr<DatabaseDriver> storage);

  // Where a table is kept (a file, a server's table); nullptr when there is
  // none. The text lives as long as the database.
  const std::string *tablePath(const std::string &table);
  std::unique_ptr<Cursor> open(const std::string &table, dbe_open_mode mode);
  void createTable(const std::string &table, const std::string &columns);
  void createIndex(const std::string &table, const std::string &index, const std::string &columns);

private:
  std::unique_ptr<DatabaseDriver> storage_;
  std::map<std::string, std::string> paths_;
};
