// A server session of the connection's own, which record locks need: the
// signs that a pooler shares it, the refusal, and what the connection left
// in the session it began in released.
#include "drivers/postgresql/PgConnection.h"

#include "EngineError.h"
#include "dbengine.h"

#include <libpq-fe.h>

namespace {
constexpr const char *kWhy = "Record locks need a database server session of their own: a connection pooler "
                             "between must use session pooling, not transaction pooling";
} // namespace

// What a statement's failure says of the session: a statement this
// connection prepared is missing, or one of its names is taken (another
// client's), only where its statements run in other sessions.
std::string PgConnection::sharingSign(const pg_result *result) {
  const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (!state || (std::string(state) != "26000" && std::string(state) != "42P05"))
    return "";
  const char *message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  return message ? message : "";
}

void PgConnection::refuseShared(const std::string &sign) {
  if (!shared_)
    shared_ = leftBehind_ = true;
  if (leftBehind_)
    releaseLeftBehind();
  std::vector<EngineError::Entry> entries{{DBE_ERR_SESSION_SHARED, 0, kWhy}};
  if (!sign.empty())
    entries.push_back({DBE_ERR_SESSION_SHARED, 0, sign});
  throw EngineError(DBE_ERR_SESSION_SHARED, entries);
}

// Where this statement runs in the connection's first session, it releases
// the record locks and the token there. Elsewhere that session is ended,
// which releases them too, once it serves no client (idle): through a
// transaction pooler it is one of the pooler's server sessions, which the
// pooler replaces; one that serves a client just now is left for the next try.
void PgConnection::releaseLeftBehind() {
  if (!conn_ || session_.token == 0 || !stands())
    return;
  const std::string own = std::to_string(session_.pid);
  const std::string release = "SELECT pg_advisory_unlock_all() WHERE pg_backend_pid() = " + own +
                              "; SELECT pg_terminate_backend(pid, " + kSessionEndWaitMs +
                              ") FROM pg_stat_activity WHERE state = 'idle' AND pid <> "
                              "pg_backend_pid() AND pid IN (SELECT pid FROM pg_locks WHERE " +
                              tokenLock(session_) + "); SELECT count(*) FROM pg_locks WHERE " +
                              tokenLock(session_);
  try {
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
      PQclear(exec("ROLLBACK")); // a transaction of the refused call's
    pg_result *result = exec(release);
    countRoundTrip();
    PgResult held(result);
    leftBehind_ = !result || PQresultStatus(result) != PGRES_TUPLES_OK || held.text(0, 0) != "0";
  } catch (const EngineError &) {
    // The connection broke: the next try, or the server's own end of the session.
  }
}
