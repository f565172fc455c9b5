#pragma once
#include <string>

struct sqlite3;

// Raises a failure of SQLite as the engine's failure: constraint failures
// become key violations and required fields, a damaged or changed table DBE_ERR_NOT_A_TABLE,
// another program's write that outlasts the busy timeout DBE_ERR_TABLE_LOCKED,
// a failed read or write of the file DBE_ERR_TABLE_IO (naming the file), the rest DBE_ERR_DRIVER with
// SQLite's code and its own message.
[[noreturn]] void throwSqliteError(sqlite3 *db, int rc);
[[noreturn]] void throwSqliteError(int rc, const std::string &message, const std::string &file = "");
