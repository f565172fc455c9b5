#pragma once
#include "tests/support/ServerSchema.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A database directory of its own for one test: a temporary directory with
// the alias FIRMA pointing to it in an aliases file that $DBENGINE_CONFIG
// names while the object lives. The tables are made with SQLite directly,
// in the table file format the engine keeps.
//
// With $SKLAD_TEST_DRIVER=postgresql FIRMA names a schema of its own in the
// test command's server instead: the program's tables are made by the engine
// there, rows are added with SQL, and a test that needs the server skips
// with skipReason() when there is none.
class TestDatabase {
public:
  TestDatabase();
  ~TestDatabase();

  bool onServer() const { return server_ != nullptr; }
  // Why this run cannot test; "" when it can.
  std::string skipReason() const;
  // What FIRMA names: the directory, or the server schema's URI.
  std::string target() const;
  // What FIRMA names on the server, reached through another URI of it (another route to it).
  std::string targetThrough(const std::string &serverUri) const { return server_->uriThrough(serverUri); }
  // The server schema FIRMA names, for a route that cannot carry the URI's
  // search_path (a pooler): the database's own search_path may name it.
  const std::string &serverSchema() const { return server_->name(); }

  // The directory FIRMA names.
  std::filesystem::path directory() const { return dir_.path() / "FIRMA"; }
  std::filesystem::path file(const std::string &table) const { return dir_.path() / "FIRMA" / table; }
  const std::filesystem::path &configFile() const { return config_; }

  // The program's two tables, empty.
  void createProducts(); // NAIM.db
  void createStock();    // NALICH.DB with its index Naim
  // Rows as SQL value lists, e.g. "('Молоко', 1)".
  void addProducts(const std::vector<std::string> &rows);
  void addStock(const std::vector<std::string> &rows);
  // Any statements on a table file.
  void exec(const std::string &table, const std::string &sql);
  // Rows of a query on a table, as another program reads them ("NULL" for
  // a blank); on the server the record identity is "dbe$id", in a file "rowid".
  std::vector<std::vector<std::string>> rows(const std::string &table, const std::string &sql);

private:
  void createOnServer(const char *table, const char *columns, const char *index);
  TempDir dir_;
  std::unique_ptr<ServerSchema> server_;
  std::filesystem::path config_;
  std::string previousConfig_;
  bool hadPreviousConfig_ = false;
};

// The statements that make the program's tables.
extern const char *const kProductTableSql;
extern const char *const kStockTableSql;
