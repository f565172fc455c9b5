#include "drivers/sqlite/SqliteStatement.h"

#include "drivers/sqlite/SqliteError.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3 *db, const std::string &sql) : db_(db) {
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                              nullptr);
  if (rc != SQLITE_OK)
    throwSqliteError(db, rc);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::bind(int parameter, const Value &value, dbe_kind kind) {
  if (value.null) {
    sqlite3_bind_null(stmt_, parameter);
    return;
  }
  switch (kind) {
  case DBE_KIND_SMALLINT:
  case DBE_KIND_INTEGER:
  case DBE_KIND_WORD:
  case DBE_KIND_AUTOINC:
    sqlite3_bind_int64(stmt_, parameter, value.integer);
    break;
  case DBE_KIND_FLOAT:
  case DBE_KIND_CURRENCY:
    sqlite3_bind_double(stmt_, parameter, value.number);
    break;
  default:
    bindText(parameter, value.text);
  }
}

void SqliteStatement::bindInteger(int parameter, int64_t value) { sqlite3_bind_int64(stmt_, parameter, value); }

void SqliteStatement::bindText(int parameter, const std::string &value) {
  sqlite3_bind_text(stmt_, parameter, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

bool SqliteStatement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  rc = sqlite3_extended_errcode(db_);
  std::string message = sqlite3_errmsg(db_);
  const char *file = sqlite3_db_filename(db_, "main");
  reset();
  throwSqliteError(rc, message, file ? file : "");
}

void SqliteStatement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string SqliteStatement::text(int column) const {
  const unsigned char *text = sqlite3_column_text(stmt_, column);
  if (!text)
    return {};
  return std::string(reinterpret_cast<const char *>(text), sqlite3_column_bytes(stmt_, column));
}

Value SqliteStatement::value(int column, dbe_kind kind) const {
  if (isNull(column))
    return Value::blank();
  switch (kind) {
  case DBE_KIND_SMALLINT:
  case DBE_KIND_INTEGER:
  case DBE_KIND_WORD:
  case DBE_KIND_AUTOINC:
    return Value::ofInteger(sqlite3_column_int64(stmt_, column));
  case DBE_KIND_FLOAT:
  case DBE_KIND_CURRENCY:
    return Value::ofNumber(sqlite3_column_double(stmt_, column));
  default:
    return Value::ofText(text(column)); // an empty text is blank
  }
}
