#pragma once
#include "EngineError.h"

#include <locale.h>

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
// Whether a failed statement's error is the last word of its session: the
// server closes the connection after a FATAL error, and class 08 or the
// shutdown codes 57P0x say the connection is going.
bool endsSession(const pg_result *result);

struct pg_conn;

// A connection that was lost, as the engine's failure DBE_ERR_SERVER_LOST
// with libpq's text as its context.
[[noreturn]] void throwConnectionLost(const std::string &libpqText);

// A connection libpq could not make, as the engine's failure with libpq's
// text as its context: DBE_ERR_CERTIFICATE when the server could not be
// verified (or offers no TLS where the URI requires it), DBE_ERR_LOGIN_REFUSED
// when it refused the login (and, when libpq ignored a password file that
// others may read, an entry that says so), DBE_ERR_UNKNOWN_DATABASE when it
// has no database of the name, DBE_ERR_SERVER_BUSY when it has too many
// connections already, DBE_ERR_SERVER_LOST when it cannot be reached. The connection is still to be freed.
EngineError connectFailure(pg_conn *conn);

// Whether a failure is the connection's rather than a statement's: the
// server lost, or a connection it would not take.
bool failsConnection(int code);

// While it lives, libpq words its own messages in English on this thread,
// whatever the user's locale says: the engine tells a connection's failures
// apart by those words, and its own texts are English too.
class LibpqInEnglish {
public:
  LibpqInEnglish();
  ~LibpqInEnglish();
  LibpqInEnglish(const LibpqInEnglish &) = delete;
  LibpqInEnglish &operator=(const LibpqInEnglish &) = delete;

private:
  locale_t english_ = static_cast<locale_t>(0), previous_ = static_cast<locale_t>(0);
};

// libpq's text as one plain line: its lines joined by spaces, tabs made
// spaces, trimmed, and a message libpq repeats given once.
std::string plainText(const std::string &libpqText);
