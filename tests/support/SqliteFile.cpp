/*
 * Holds one SQLite connection for the life of the object and turns SQLite's result codes into
 * exceptions that quote the statement. Each query value is read through SQLite's text conversion,
 * so a test compares plain strings whatever type was stored.
 */
#include "tests/support/SqliteFile.h"

#include <sqlite3.h>

#include <stdexcept>

SqliteFile::SqliteFile(const std::filesystem::path &file) {
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
    throw std::runtime_error("cannot open " + file.string() + ": " + sqlite3_errmsg(db_));
  // A lock held by another connection is waited for, up to 5 seconds, before a call fails as busy.
  sqlite3_busy_timeout(db_, 5000);
}

SqliteFile::~SqliteFile() { sqlite3_close(db_); }

void SqliteFile::exec(const std::string &sql) {
  char *error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "unknown failure";
    // The message is SQLite's own allocation: it is copied into text first, then freed before the
    // throw.
    sqlite3_free(error);
    throw std::runtime_error(text + " in: " + sql);
  }
}

std::vector<std::vector<std::string>> SqliteFile::rows(const std::string &sql) {
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  std::vector<std::vector<std::string>> result;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char *text = sqlite3_column_text(stmt, i);
      // A database NULL comes as a null pointer, so it reads the same as the stored text 'NULL'.
      row.push_back(text ? reinterpret_cast<const char *>(text) : "NULL");
    }
    result.push_back(std::move(row));
  }
  // Finalized before rc is checked, so that the throw below does not leak the statement.
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE)
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  return result;
}

std::string SqliteFile::scalar(const std::string &sql) {
  auto r = rows(sql);
  if (r.empty() || r[0].empty())
    throw std::runtime_error("no value from: " + sql);
  return r[0][0];
}
