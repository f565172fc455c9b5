// Connecting and connecting again: the defaults of every connection and
// session, the old session ended, and what tells that a connection broke.
#include "drivers/postgresql/PgConnection.h"

#include "EngineError.h"
#include "dbengine.h"
#include "drivers/postgresql/PgError.h"
#include "drivers/postgresql/PgRoundTrips.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <iterator>

namespace {
// No call waits without end, also when packets vanish without a word (a cut
// cable, a switch gone): the numbers aim at an error box within 20 s of an
// action under a cut, and at another workstation's locks freed within a
// minute of its death.
//  - tcp_user_timeout 12 s: a statement whose data the server does not
//    acknowledge for that long ends the connection (TCP alone retries for a
//    quarter of an hour); a wireless roam or a switch's restart of a few
//    seconds survives it, and 8 s of the 20 are left for the rest of the action.
//  - keepalives after 4 s idle, every 2 s, 4 of them: an answer awaited from
//    a server that went silent after taking the statement is given up after
//    12 s too (4 + 4 x 2 s). A statement the server is still working on is
//    not: its machine answers the probes.
//  - connect_timeout 10 s for each host of the URI.
// The URI's own settings win over these defaults, given before it.
const char *const kClientKeywords[] = {"connect_timeout",     "keepalives",       "keepalives_idle",
                                       "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                                       "application_name",    "dbname",           nullptr};
const char *const kClientDefaults[] = {"10", "1", "4", "2", "4", "12000", "dbengine"};

// The server ends the session of a workstation that died or was cut off:
//  - tcp_keepalives_idle 10 s, interval 5 s, count 4, tcp_user_timeout 30 s:
//    within about 30 s of the last word, and the session's record locks and
//    transaction with it. Slower than the workstation's own side, since a
//    session ended wrongly costs its user the edit in hand.
//  - idle_in_transaction_session_timeout 30 s: the engine's transactions (a
//    post, an import, a copy) never wait for a user, so one idle that long
//    belongs to a program that hangs (stopped, or cut off before TCP knows).
//  - statement_timeout 60 s: no statement of the engine's takes long; one
//    that does is stopped with an answer.
// Each only where the URI (options=-c...), the role or the database sets none.
constexpr const char *kSessionSettings =
    "SET lock_timeout = '5s'; SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; "
    "SELECT set_config(name, wanted, false) FROM (VALUES ('tcp_keepalives_idle', '10'), "
    "('tcp_keepalives_interval', '5'), ('tcp_keepalives_count', '4'), ('tcp_user_timeout', '30000'), "
    "('idle_in_transaction_session_timeout', '30000'), ('statement_timeout', '60000')) AS engine(name, "
    "wanted) "
    "JOIN pg_settings USING (name) WHERE source NOT IN ('client', 'user', 'database', 'database user'); ";
// The server answers every statement within its statement_timeout, lock
// waits included: silence for that long and this margin more is a path that
// took the statement and lost the answer without TCP knowing (a proxy or
// another middlebox between that went quiet). With no statement_timeout,
// the engine's own.
constexpr int kStatementTimeoutMs = 60000;
constexpr int kAnswerMarginMs = 5000;
// How long a new session waits for its old one to end, and with it the locks
// and the transaction it held.
constexpr const char *kOldSessionWaitMs = "2000";
constexpr const char *kTransactionLost =
    "The connection was lost during a transaction; none of it was stored";
} // namespace

PgConnection::PgConnection(std::string uri, bool counted) : uri_(std::move(uri)), counted_(counted) {
  connect();
}

PgConnection::~PgConnection() { PQfinish(conn_); }

void PgConnection::connect() {
  const char *values[std::size(kClientKeywords)] = {};
  std::copy(std::begin(kClientDefaults), std::end(kClientDefaults), values);
  values[std::size(kClientKeywords) - 2] = uri_.c_str();
  pg_conn *conn = nullptr;
  {
    LibpqInEnglish english; // the words connectFailure reads
    conn = PQconnectdbParams(kClientKeywords, values, 1);
  }
  countRoundTrip();
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    EngineError failure = connectFailure(conn);
    PQfinish(conn);
    throw failure;
  }
  conn_ = conn;
  ++generation_;
  ending_ = false;
  prepared_.clear();
  locks_.clear();
  // The server's notices ("already exists, skipping") are no message for the
  // user; one that announces the end of the session is heeded.
  PQsetNoticeReceiver(conn_, noticed, this);
  // The old session first, so that its record locks are free for this one.
  std::string setup = kSessionSettings + endingOf(session_) +
                      "SELECT backend_start::text, (SELECT setting FROM pg_settings WHERE name = "
                      "'statement_timeout') FROM pg_stat_activity WHERE pid = pg_backend_pid()";
  answerWaitMs_ = kStatementTimeoutMs + kAnswerMarginMs;
  pg_result *result = exec(setup);
  countRoundTrip();
  if (PQresultStatus(result) != PGRES_TUPLES_OK)
    fail(result);
  PgResult started(result);
  endedSession_ = session_;
  session_ = {PQbackendPID(conn_), started.rows() ? started.text(0, 0) : ""};
  int64_t timeoutMs = started.rows() ? started.integer(0, 1) : 0; // milliseconds, 0 for none
  answerWaitMs_ =
      static_cast<int>(std::min<int64_t>(timeoutMs > 0 ? timeoutMs : kStatementTimeoutMs, 24 * 3600 * 1000)) +
      kAnswerMarginMs;
}

void PgConnection::countRoundTrip() const {
  if (counted_)
    pgRoundTrips::count();
}

// A role may end its own sessions. The process id alone may be another
// session's by now (after a restart, or on another server after a failover):
// the start time tells them apart.
std::string PgConnection::endingOf(const ServerSession &session) const {
  if (session.pid == 0 || session.started.empty())
    return "";
  char *started = PQescapeLiteral(conn_, session.started.c_str(), session.started.size());
  if (!started)
    return "";
  std::string sql = "SELECT pg_terminate_backend(pid, " + std::string(kOldSessionWaitMs) +
                    ") FROM pg_stat_activity WHERE pid = " + std::to_string(session.pid) +
                    " AND backend_start = " + started + "::timestamptz; ";
  PQfreemem(started);
  return sql;
}

void PgConnection::noticed(void *connection, const pg_result *notice) {
  if (endsSession(notice))
    static_cast<PgConnection *>(connection)->ending_ = true;
}

bool PgConnection::stands() {
  if (PQstatus(conn_) != CONNECTION_OK || ending_)
    return false;
  // Nothing is due between two statements: a server that ended the session
  // (a restart, an administrator) has said so there, or closed its side.
  pollfd socket{PQsocket(conn_), POLLIN, 0};
  for (int reads = 0; reads < 4 && ::poll(&socket, 1, 0) > 0; ++reads)
    if (!PQconsumeInput(conn_) || ending_)
      return false;
  return PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::drop() {
  PQfinish(conn_);
  conn_ = nullptr;
  ++generation_;
  prepared_.clear();
  locks_.clear();
}

bool PgConnection::probe() {
  if (conn_ && !stands())
    drop();
  return conn_ != nullptr;
}

void PgConnection::ensureConnected() {
  if (conn_ && !stands())
    drop();
  // An open transaction ended with its session: no new one may go on with it.
  if (transaction_ && transaction_->generation != generation_)
    throwConnectionLost(kTransactionLost);
  if (!conn_)
    connect();
}

void PgConnection::lost(const std::string &libpqText) {
  drop();
  throwConnectionLost(libpqText);
}

void PgConnection::fail(pg_result *result) {
  if (PQstatus(conn_) != CONNECTION_OK || endsSession(result)) {
    std::string text = PQerrorMessage(conn_);
    if (text.empty() && result)
      text = PQresultErrorMessage(result);
    PQclear(result);
    lost(text);
  }
  throwPgError(result, PQerrorMessage(conn_)); // clears the result
}
