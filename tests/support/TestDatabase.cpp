#include "tests/support/TestDatabase.h"

#include "tests/support/SqliteFile.h"

#include <cstdlib>
#include <fstream>

const char *const kProductTableSql =
    "CREATE TABLE NAIM (Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT);";
const char *const kStockTableSql =
    "CREATE TABLE NALICH (Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY);"
    "CREATE INDEX Naim ON NALICH (Naim);";

TestDatabase::TestDatabase() {
  std::filesystem::create_directory(dir_.path() / "FIRMA");
  config_ = dir_.path() / "aliases.conf";
  std::ofstream(config_) << "FIRMA=" << (dir_.path() / "FIRMA").string() << "\n";
  if (const char *old = std::getenv("DBENGINE_CONFIG")) {
    previousConfig_ = old;
    hadPreviousConfig_ = true;
  }
  setenv("DBENGINE_CONFIG", config_.c_str(), 1);
}

TestDatabase::~TestDatabase() {
  if (hadPreviousConfig_)
    setenv("DBENGINE_CONFIG", previousConfig_.c_str(), 1);
  else
    unsetenv("DBENGINE_CONFIG");
}

void TestDatabase::createProducts() { exec("NAIM.db", kProductTableSql); }
void TestDatabase::createStock() { exec("NALICH.DB", kStockTableSql); }

void TestDatabase::addProducts(const std::vector<std::string> &rows) {
  for (const auto &row : rows)
    exec("NAIM.db", "INSERT INTO NAIM VALUES " + row + ";");
}

void TestDatabase::addStock(const std::vector<std::string> &rows) {
  for (const auto &row : rows)
    exec("NALICH.DB", "INSERT INTO NALICH VALUES " + row + ";");
}

void TestDatabase::exec(const std::string &table, const std::string &sql) {
  SqliteFile(file(table)).exec(sql);
}
