/*
 * Turns SQLite result codes into EngineError exceptions. The overload that takes a connection
 * settles which code, message and file name describe the failure and passes them to the other,
 * which matches exact extended codes first and then falls back to the primary code.
 */
#include "drivers/sqlite/SqliteError.h"

#include "EngineError.h"
#include "dbengine.h"

#include <sqlite3.h>

namespace {
// "NOT NULL constraint failed: NALICH.Naim" -> "Naim"
std::string failedColumn(const std::string &message) {
  auto dot = message.rfind('.');
  return dot == std::string::npos ? message : message.substr(dot + 1);
}

// Both texts arrive under the general code SQLITE_ERROR, so only the start of the message tells
// them from other errors.
bool changedTable(const std::string &message) {
  return message.rfind("no such column", 0) == 0 || message.rfind("no such table", 0) == 0;
}
} // namespace

void throwSqliteError(int rc, const std::string &message, const std::string &file) {
  switch (rc) {
  case SQLITE_CONSTRAINT_UNIQUE:
  case SQLITE_CONSTRAINT_PRIMARYKEY:
  case SQLITE_CONSTRAINT_ROWID:
    throw EngineError(DBE_ERR_KEY_VIOLATION, {{DBE_ERR_KEY_VIOLATION, 0, ""}, {DBE_ERR_DRIVER, rc, message}});
  case SQLITE_CONSTRAINT_NOTNULL: throw EngineError(DBE_ERR_REQUIRED, "Field: " + failedColumn(message));
  case SQLITE_NOTADB:
    throw EngineError(DBE_ERR_NOT_A_TABLE, {{DBE_ERR_NOT_A_TABLE, 0, ""}, {DBE_ERR_DRIVER, rc, message}});
  case SQLITE_NOMEM: throw EngineError(DBE_ERR_OUT_OF_MEMORY, {{DBE_ERR_OUT_OF_MEMORY, 0, ""}});
  default:
    // A file cut short or damaged, or one whose table another program has
    // changed under the open cursor, is no table this engine can read.
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc == SQLITE_ERROR && changedTable(message)))
      throw EngineError(DBE_ERR_NOT_A_TABLE, {{DBE_ERR_NOT_A_TABLE, 0, file.empty() ? "" : "File: " + file},
                                              {DBE_ERR_DRIVER, rc, message}});
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff gives 10, SQLITE_IOERR.
    if ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_FULL || (rc & 0xff) == SQLITE_CANTOPEN)
      throw EngineError(DBE_ERR_TABLE_IO, {{DBE_ERR_TABLE_IO, 0, file.empty() ? "" : "File: " + file},
                                           {DBE_ERR_DRIVER, rc, message}});
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
      throw EngineError(DBE_ERR_TABLE_LOCKED, {{DBE_ERR_TABLE_LOCKED, 0, ""}, {DBE_ERR_DRIVER, rc, message}});
    if ((rc & 0xff) == SQLITE_READONLY)
      throw EngineError(DBE_ERR_READ_ONLY, {{DBE_ERR_READ_ONLY, 0, ""}, {DBE_ERR_DRIVER, rc, message}});
    throw EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, rc, message}});
  }
}

void throwSqliteError(sqlite3 *db, int rc) {
  int code = db ? sqlite3_extended_errcode(db) : rc;
  // The connection's code is used only if it refines rc: 2067 & 0xff is 19, so it replaces a plain
  // 19 and reaches the unique constraint case. Otherwise it belongs to another failure and rc
  // stands.
  if ((code & 0xff) != (rc & 0xff))
    code = rc;
  // A missing name becomes an empty one, which leaves the "File: " detail blank.
  const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
  throwSqliteError(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), file ? file : "");
}
