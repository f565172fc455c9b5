#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Direct access to a table file with SQLite itself, the way another program
// would see it: for preparing fixtures and for checking what was stored.
class SqliteFile {
public:
  explicit SqliteFile(const std::filesystem::path &file);
  ~SqliteFile();
  SqliteFile(const SqliteFile &) = delete;
  SqliteFile &operator=(const SqliteFile &) = delete;

  // Runs one or more statements; throws with SQLite's text on failure.
  void exec(const std::string &sql);
  // Rows of a query, each value as text ("NULL" for a blank).
  std::vector<std::vector<std::string>> rows(const std::string &sql);
  // The first value of the first row, as text.
  std::string scalar(const std::string &sql);

private:
  struct sqlite3 *db_ = nullptr;
};
