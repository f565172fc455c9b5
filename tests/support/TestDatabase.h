#pragma once
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

// A database directory of its own for one test: a temporary directory with
// the alias FIRMA pointing to it in an aliases file that $DBENGINE_CONFIG
// names while the object lives. The tables are made with SQLite directly,
// in the table file format the engine keeps.
class TestDatabase {
public:
  TestDatabase();
  ~TestDatabase();

  // The directory FIRMA names.
  std::filesystem::path directory() const { return dir_.path() / "FIRMA"; }
  std::filesystem::path file(const std::string &table) const { return dir_.path() / "FIRMA" / table; }
  const std::filesystem::path &configFile() const { return config_; }

  // The program's two tables, empty.
  void createProducts();  // NAIM.db
  void createStock();     // NALICH.DB with its index Naim
  // Rows as SQL value lists, e.g. "('Молоко', 1)".
  void addProducts(const std::vector<std::string> &rows);
  void addStock(const std::vector<std::string> &rows);
  // Any statements on a table file.
  void exec(const std::string &table, const std::string &sql);

private:
  TempDir dir_;
  std::filesystem::path config_;
  std::string previousConfig_;
  bool hadPreviousConfig_ = false;
};

// The statements that make the program's tables.
extern const char *const kProductTableSql;
extern const char *const kStockTableSql;
