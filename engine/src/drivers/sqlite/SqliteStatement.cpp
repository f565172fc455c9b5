/*
 * Wraps one prepared SQLite statement: parameters, counted from 1, are bound, step moves from row
 * to row, and the column readers, counted from 0, turn the current row into engine values. Bound
 * texts and blobs are not copied, so the caller's strings must stay alive and unchanged until the
 * last step or a reset.
 */
#include "drivers/sqlite/SqliteStatement.h"

#include "drivers/sqlite/SqliteError.h"

#include <sqlite3.h>

#include <cctype>

SqliteStatement::SqliteStatement(sqlite3 *db, const std::string &sql) : db_(db) {
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &stmt_, nullptr);
  // After a failed prepare stmt_ is null, so nothing leaks although the destructor does not run
  // for a throwing constructor.
  if (rc != SQLITE_OK)
    throwSqliteError(db, rc);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::bind(int parameter, const Value &value, dbe_kind kind) {
  if (value.null) {
    sqlite3_bind_null(stmt_, parameter);
    return;
  }
  if (kind == DBE_KIND_BLOB) {
    sqlite3_bind_blob64(stmt_, parameter, value.text.data(), value.text.size(), SQLITE_STATIC);
    return;
  }
  switch (carrierOf(kind)) {
  case Carrier::Integer: sqlite3_bind_int64(stmt_, parameter, value.integer); break;
  case Carrier::Number: sqlite3_bind_double(stmt_, parameter, value.number); break;
  case Carrier::Text: bindText(parameter, value.text); break;
  }
}

void SqliteStatement::bindInteger(int parameter, int64_t value) {
  sqlite3_bind_int64(stmt_, parameter, value);
}

void SqliteStatement::bindText(int parameter, const std::string &value) {
  sqlite3_bind_text(stmt_, parameter, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

bool SqliteStatement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  // Code, message and file name are taken before the reset, since later calls on the connection
  // may replace them. The reset ends the failed run, so the statement can be bound again after the
  // throw.
  rc = sqlite3_extended_errcode(db_);
  std::string message = sqlite3_errmsg(db_);
  const char *file = sqlite3_db_filename(db_, "main");
  reset();
  throwSqliteError(rc, message, file ? file : "");
}

void SqliteStatement::reset() {
  // The result is ignored because sqlite3_reset only repeats the failure of the last step, which
  // step has already thrown.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string SqliteStatement::text(int column) const {
  const unsigned char *text = sqlite3_column_text(stmt_, column);
  if (!text)
    return {};
  // The length is asked after the text, because sqlite3_column_text may convert the value and so
  // change its byte count.
  return std::string(reinterpret_cast<const char *>(text), sqlite3_column_bytes(stmt_, column));
}

// A truth value another program stored as a word ('true', 'no') or a number.
bool SqliteStatement::truth(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT)
    return sqlite3_column_double(stmt_, column) != 0;
  std::string word = text(column);
  for (char &c : word)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char *no : {"false", "f", "no", "n", "off"})
    if (word == no)
      return false;
  // A word starting with a digit counts by its number: "0" is false, "2" true. Other words, such
  // as "yes", are true, and an empty text is false.
  return !word.empty() &&
         (!std::isdigit(static_cast<unsigned char>(word[0])) || sqlite3_column_double(stmt_, column) != 0);
}

Value SqliteStatement::value(int column, dbe_kind kind) const {
  if (isNull(column))
    return Value::blank();
  if (kind == DBE_KIND_BOOLEAN)
    return Value::ofInteger(truth(column) ? 1 : 0);
  if (kind == DBE_KIND_BLOB) {
    const void *bytes = sqlite3_column_blob(stmt_, column);
    return Value::ofText(std::string(static_cast<const char *>(bytes), sqlite3_column_bytes(stmt_, column)));
  }
  // A text that another program stored in a number column comes with the
  // number it reads as, so that it can be shown and kept as it is.
  const bool storedAsText = sqlite3_column_type(stmt_, column) == SQLITE_TEXT;
  Value stored = Value::blank();
  switch (carrierOf(kind)) {
  case Carrier::Integer: stored = Value::ofInteger(sqlite3_column_int64(stmt_, column)); break;
  case Carrier::Number: stored = Value::ofNumber(sqlite3_column_double(stmt_, column)); break;
  case Carrier::Text: return Value::ofText(text(column)); // an empty text is blank
  }
  // The storage type was read before the number, as a conversion leaves it undefined. "12abc" in
  // an integer column gives 12 with "12abc" as its text.
  if (storedAsText)
    stored.text = text(column);
  return stored;
}
