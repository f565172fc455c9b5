#pragma once
#include <string>

struct pg_result;

// Raises a failed statement's error as the engine's failure, by its SQLSTATE:
// key violations, required fields, values the column refuses, another
// connection's lock that outlasts lock_timeout (DBE_ERR_TABLE_LOCKED), a
// table changed under the open cursor (DBE_ERR_NOT_A_TABLE), missing rights
// (DBE_ERR_READ_ONLY); the rest DBE_ERR_DRIVER with the server's own text.
// Frees the result.
[[noreturn]] void throwPgError(pg_result *result, const std::string &connectionText);

// An SQLSTATE as the native code of the driver's error entries.
int pgStateCode(const std::string &state);
