// Connecting and connecting again: the defaults of every connection and
// session, the old session ended, and what tells that a connection broke.
#include "drivers/postgresql/PgConnection.h"

#include "EngineError.h"
#include "dbengine.h"
#include "drivers/postgresql/PgError.h"
#include "drivers/postgresql/PgRoundTrips.h"

#include <libpq-fe.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <random>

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
//  - the session's name in the server's list of sessions: the program and
//    the workstation (see sessionName).
// The URI's own settings win over these defaults, given before it.
const char *const kClientKeywords[] = {"connect_timeout",           "keepalives",       "keepalives_idle",
                                       "keepalives_interval",       "keepalives_count", "tcp_user_timeout",
                                       "fallback_application_name", "dbname",           nullptr};
const char *const kClientDefaults[] = {"10", "1", "4", "2", "4", "12000"};

// "sklad@ws01": whose a session is, for an administrator who asks who holds
// a record. The server keeps 63 bytes of it.
const std::string &sessionName() {
  static const std::string name = [] {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string workstation = host;
    return std::string(program_invocation_short_name) + "@" + workstation.substr(0, workstation.find('.'));
  }();
  return name;
}

// A token no other session holds: 64 random bits.
uint64_t newToken() {
  static std::mt19937_64 numbers{std::random_device{}()};
  static std::mutex guard; // connections of other threads (position scans) take tokens too
  std::lock_guard lock(guard);
  uint64_t token = 0;
  while (token == 0)
    token = numbers();
  return token;
}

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
constexpr const char *kTransactionLost =
    "The connection was lost during a transaction; none of it was stored";
} // namespace

PgConnection::PgConnection(std::string uri, bool counted) : uri_(std::move(uri)), counted_(counted) {
  connect();
}

// Through a pooler the server session outlives the connection: nothing of
// this program's may stay held there.
PgConnection::~PgConnection() {
  if (pooled_ || leftBehind_)
    releaseLeftBehind();
  PQfinish(conn_);
}

void PgConnection::connect() {
  const char *values[std::size(kClientKeywords)] = {};
  std::copy(std::begin(kClientDefaults), std::end(kClientDefaults), values);
  values[std::size(kClientKeywords) - 3] = sessionName().c_str();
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
  // The old session first, so that its record locks are free for this one;
  // then this session's token.
  const uint64_t token = newToken();
  std::string setup = kSessionSettings + endingOf(session_) +
                      "SELECT pg_backend_pid(), pg_try_advisory_lock(" +
                      std::to_string(static_cast<int64_t>(token)) +
                      "::int8), (SELECT setting FROM pg_settings WHERE name = 'statement_timeout')";
  answerWaitMs_ = kStatementTimeoutMs + kAnswerMarginMs;
  pg_result *result = exec(setup);
  countRoundTrip();
  if (PQresultStatus(result) != PGRES_TUPLES_OK)
    fail(result);
  PgResult started(result);
  endedSession_ = session_;
  session_ = {started.text(0, 1) == "t" ? token : 0, static_cast<int>(started.integer(0, 0))};
  pooled_ = PQbackendPID(conn_) != session_.pid;
  int64_t timeoutMs = started.integer(0, 2); // milliseconds, 0 for none
  answerWaitMs_ =
      static_cast<int>(std::min<int64_t>(timeoutMs > 0 ? timeoutMs : kStatementTimeoutMs, 24 * 3600 * 1000)) +
      kAnswerMarginMs;
}

void PgConnection::countRoundTrip() {
  ++roundTrips_;
  for (Rider &rider : std::exchange(riders_, {}))
    rider.take(nullptr);
  if (counted_)
    pgRoundTrips::count();
}

// The token's lock in pg_locks: a lock of one 64-bit key shows its halves.
std::string PgConnection::tokenLock(const ServerSession &session) {
  return "locktype = 'advisory' AND objsubid = 1 AND classid = " + std::to_string(session.token >> 32) +
         " AND objid = " + std::to_string(session.token & 0xffffffffu) + " AND granted";
}

// A role may end its own sessions. The session is the holder of its token's
// lock: a process id may be another session's by now (after a restart, on
// another server after a failover, or a pooler's server session that serves
// another client since), and through a pooler it is made up.
std::string PgConnection::endingOf(const ServerSession &session) const {
  if (session.token == 0)
    return "";
  return "SELECT pg_terminate_backend(pid, " + std::string(kSessionEndWaitMs) + ") FROM pg_locks WHERE " +
         tokenLock(session) + " AND pid <> pg_backend_pid(); ";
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
  if (shared_)
    refuseShared("");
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
  if (const std::string sign = sharingSign(result); !sign.empty()) {
    PQclear(result);
    refuseShared(sign);
  }
  throwPgError(result, PQerrorMessage(conn_)); // clears the result
}
