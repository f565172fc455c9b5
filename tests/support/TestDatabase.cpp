/*
 * Gives a test a directory FIRMA, an aliases file that names it, and $DBENGINE_CONFIG set to that
 * file until the object ends. When the server is asked for, the alias names a server schema
 * instead, and the table, row and query helpers choose their way by whether server_ is set. In a
 * file the tables are made by plain SQL, on the server through the engine's API. The variable
 * belongs to the whole process, so objects whose lives overlap must end in reverse order.
 */
#include "tests/support/TestDatabase.h"

#include "dbengine.h"
#include "tests/support/SqliteFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

const char *const kProductTableSql =
    "CREATE TABLE NAIM (Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT);";
const char *const kStockTableSql =
    "CREATE TABLE NALICH (Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY);"
    "CREATE INDEX Naim ON NALICH (Naim);";

namespace {
bool serverAsked() {
  const char *driver = std::getenv("SKLAD_TEST_DRIVER");
  return driver && std::string(driver) == "postgresql";
}

// A run on the server without one skips as a whole, before any fixture
// tries to make its tables.
class ServerRun : public ::testing::Environment {
public:
  void SetUp() override {
    if (!serverAsked())
      return;
    // This schema serves only the check and is gone when SetUp returns; each TestDatabase makes
    // its own.
    ServerSchema probe;
    if (!probe.missing().empty())
      GTEST_SKIP() << probe.missing();
  }
};
// Registered while globals are initialized, since an environment must be known before the tests
// run. GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment *const kServerRun =
    ::testing::AddGlobalTestEnvironment(new ServerRun);
} // namespace

TestDatabase::TestDatabase() {
  std::filesystem::create_directory(dir_.path() / "FIRMA");
  // Must come before the aliases file is written, because target() chooses by server_.
  if (serverAsked())
    server_ = std::make_unique<ServerSchema>();
  config_ = dir_.path() / "aliases.conf";
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // variable names it.
  std::ofstream(config_) << "FIRMA=" << target() << "\n";
  // The value is copied because setenv may invalidate the pointer. The flag tells an unset
  // variable from one set to an empty text.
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

std::string TestDatabase::skipReason() const { return server_ ? server_->missing() : ""; }

std::string TestDatabase::target() const {
  if (server_)
    return server_->uri();
  return (dir_.path() / "FIRMA").string();
}

// The tables a server database holds are those the engine made there.
void TestDatabase::createOnServer(const char *table, const char *columns, const char *index) {
  const dbe_api &api = *dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;
  std::string uri = server_->uri();
  // The chain stops at the first failure. The index text serves as both name and column list:
  // "Naim" makes an index Naim on the column Naim, and null makes none.
  bool made = api.engine_open(&engine) == DBE_OK &&
              api.database_open(engine, uri.c_str(), &database) == DBE_OK &&
              api.database_create_table(database, table, columns) == DBE_OK &&
              (!index || api.database_create_index(database, table, index, index) == DBE_OK);
  api.database_close(database);
  api.engine_close(engine);
  if (!made)
    throw std::runtime_error(std::string("cannot make the table ") + table + " on the server");
}

void TestDatabase::createProducts() {
  if (server_)
    return createOnServer("NAIM", "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT", nullptr);
  exec("NAIM.db", kProductTableSql);
}

void TestDatabase::createStock() {
  if (server_)
    return createOnServer("NALICH", "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY",
                          "Naim");
  exec("NALICH.DB", kStockTableSql);
}

void TestDatabase::addProducts(const std::vector<std::string> &rows) {
  // Each row is pasted into the statement as it is, parentheses and quotes included. On the server
  // the table name is quoted because PostgreSQL folds an unquoted NAIM to naim.
  for (const auto &row : rows)
    exec("NAIM.db", std::string("INSERT INTO ") + (server_ ? "\"NAIM\"" : "NAIM") + " VALUES " + row + ";");
}

void TestDatabase::addStock(const std::vector<std::string> &rows) {
  for (const auto &row : rows)
    exec("NALICH.DB",
         std::string("INSERT INTO ") + (server_ ? "\"NALICH\"" : "NALICH") + " VALUES " + row + ";");
}

std::vector<std::vector<std::string>> TestDatabase::rows(const std::string &table, const std::string &sql) {
  if (server_)
    return server_->rows(sql);
  // The connection lasts for this call only, so no lock of it remains when the program under test
  // runs next.
  return SqliteFile(file(table)).rows(sql);
}

void TestDatabase::exec(const std::string &table, const std::string &sql) {
  if (server_)
    return server_->exec(sql);
  SqliteFile(file(table)).exec(sql);
}
