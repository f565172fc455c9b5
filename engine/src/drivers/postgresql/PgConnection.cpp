#include "drivers/postgresql/PgConnection.h"

#include "EngineError.h"
#include "dbengine.h"
#include "drivers/postgresql/PgError.h"
#include "drivers/postgresql/PgRoundTrips.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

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
// and the transaction it held; how often the fate of a transaction whose old
// session would not end yet is asked.
constexpr const char *kOldSessionWaitMs = "2000";
constexpr int kFateQuestions = 3;
constexpr const char *kTransactionLost =
    "The connection was lost during a transaction; none of it was stored";
constexpr const char *kTransactionFailed = "The transaction failed on the server; none of it was stored";
constexpr const char *kFateUnknown =
    "Whether the last change was stored is not known until the database server can be reached again";
constexpr auto kTransientHold = std::chrono::milliseconds(250);
constexpr const char *kUnlock = "SELECT pg_advisory_unlock($1::int4, $2::int4)";
} // namespace

// The two-number form of a record lock: the table's oid and the identity's
// low 32 bits. Identities 2^32 apart share a lock, which refuses too much,
// never too little.
std::vector<PgParameter> PgConnection::lockKey(uint32_t table, int64_t id) {
  return {std::to_string(static_cast<int32_t>(table)), std::to_string(static_cast<int32_t>(id))};
}

bool PgConnection::heldByAnother(uint32_t table, int64_t id, const void *holder) const {
  auto held = locks_.find(std::make_pair(table, id));
  return held != locks_.end() && held->second != holder;
}

PgResult::~PgResult() { PQclear(result_); }
int PgResult::rows() const { return PQntuples(result_); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
std::string PgResult::text(int row, int column) const {
  return std::string(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}
int64_t PgResult::integer(int row, int column) const {
  return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}
int64_t PgResult::affected() const { return std::strtoll(PQcmdTuples(result_), nullptr, 10); }
std::string PgResult::command() const { return PQcmdStatus(result_); }

PgConnection::PgConnection(std::string uri, bool counted) : uri_(std::move(uri)), counted_(counted) {
  connect();
}

PgConnection::~PgConnection() { PQfinish(conn_); }

void PgConnection::connect() {
  const char *values[std::size(kClientKeywords)] = {};
  std::copy(std::begin(kClientDefaults), std::end(kClientDefaults), values);
  values[std::size(kClientKeywords) - 2] = uri_.c_str();
  pg_conn *conn = PQconnectdbParams(kClientKeywords, values, 1);
  countRoundTrip();
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string text = conn ? PQerrorMessage(conn) : "out of memory";
    PQfinish(conn);
    throwConnectionLost(text);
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

void PgConnection::awaitAnswer() {
  while (PQisBusy(conn_)) {
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    int ready = ::poll(&socket, 1, answerWaitMs_);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready == 0)
      lost("no answer from the database server within " + std::to_string(answerWaitMs_ / 1000) + " s");
    if (!PQconsumeInput(conn_))
      return; // the answer that comes next says what broke
  }
}

pg_result *PgConnection::nextResult() {
  awaitAnswer();
  return PQgetResult(conn_);
}

pg_result *PgConnection::exec(const std::string &sql) {
  if (PQsendQuery(conn_, sql.c_str()) != 1)
    return nullptr;
  pg_result *last = nullptr;
  while (pg_result *result = nextResult()) {
    PQclear(last);
    last = result;
  }
  return last;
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

void PgConnection::holdTransaction(bool readOnly) {
  if (readOnly) {
    // Its isolation is said by its first statement, alone: in a batch, the
    // statements it prepares first would have begun the transaction already.
    execute("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    transaction_ = Transaction{"", generation_};
  } else {
    begin();
  }
  held_ = true;
  heldReadOnly_ = readOnly;
}

void PgConnection::releaseTransaction(bool commit) {
  if (!held_)
    return;
  held_ = false;
  if (commit && !heldReadOnly_)
    this->commit();
  else
    rollback();
}

std::vector<PgResult> PgConnection::begin(const std::vector<PgStatement> &statements,
                                          const std::string &beginStatement) {
  std::vector<PgStatement> batch{{beginStatement, {}}, {"SELECT pg_current_xact_id()::text", {}}};
  batch.insert(batch.end(), statements.begin(), statements.end());
  std::vector<PgResult> results;
  try {
    results = runAll(batch);
  } catch (const EngineError &) {
    rollbackOnServer(); // a statement the server refused left the transaction open and failed
    throw;
  }
  transactionId_ = results[1].text(0, 0);
  transaction_ = Transaction{transactionId_, generation_};
  return {std::make_move_iterator(results.begin() + 2), std::make_move_iterator(results.end())};
}

// The commit and what runs after it are two groups of one round trip, so
// that what fails after the commit cannot undo it.
std::optional<PgResult> PgConnection::commit(const std::vector<PgStatement> &afterwards,
                                             const std::string &last,
                                             std::vector<PgResult> *afterwardsResults) {
  if (!transaction_)
    return std::nullopt;
  Transaction transaction = *transaction_;
  std::vector<PgStatement> committing;
  if (!last.empty())
    committing.push_back({last, {}});
  committing.push_back({"COMMIT", {}, false});
  std::vector<const std::vector<PgStatement> *> groups{&committing};
  if (!afterwards.empty())
    groups.push_back(&afterwards);
  std::optional<EngineError> lost;
  bool lastFailed = false, afterwardsFailed = false;
  try {
    ensureConnected();
    std::vector<std::string> toPrepare;
    std::vector<GroupAnswer> answers = pipeline(groups, toPrepare);
    afterwardsFailed = !afterwards.empty() && (answers.size() < 2 || answers[1].failed ||
                                               answers[1].results.size() != afterwards.size());
    if (answers.empty() || answers[0].results.size() != committing.size()) {
      forgetPrepared(toPrepare);
      // A failed last statement made the server skip the commit: the transaction stays open.
      lastFailed = !last.empty() && !answers.empty() && answers[0].results.empty() && answers[0].failed;
      fail(answers.empty() || !answers[0].failed ? nullptr : answers[0].failed->release());
    }
    if (afterwardsFailed)
      forgetPrepared(toPrepare);
    transaction_.reset();
    // A transaction that failed on the server is rolled back by COMMIT.
    if (answers[0].results.back().command() != "COMMIT")
      throw EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, 0, kTransactionFailed}});
    if (afterwardsResults && !afterwards.empty() && !afterwardsFailed)
      *afterwardsResults = std::move(answers[1].results);
    if (last.empty())
      return std::nullopt;
    return std::move(answers[0].results.front());
  } catch (const EngineError &error) {
    transaction_.reset();
    if (error.code() != DBE_ERR_SERVER_LOST) {
      if (lastFailed)
        rollbackOnServer();
      if (afterwardsFailed && conn_) {
        try {
          runAll(afterwards); // they failed in the transaction that failed: once more after it
        } catch (const EngineError &) {
          // Its session ended: so did what it was to release.
        }
      }
      throw; // the server refused it: not stored
    }
    lost = error;
  }
  bool wasStored = false;
  try {
    wasStored = stored(transaction.id);
  } catch (const EngineError &again) {
    if (again.code() != DBE_ERR_SERVER_LOST)
      throw;
    unsettled_ = transaction.id;
    std::vector<EngineError::Entry> entries = lost->entries();
    entries.push_back({DBE_ERR_SERVER_LOST, 0, kFateUnknown});
    throw EngineError(DBE_ERR_SERVER_LOST, entries);
  }
  if (!wasStored)
    throw *lost;
  return std::nullopt; // stored, but what its last statement gave was lost with the answer
}

void PgConnection::rollback() {
  bool sameSession = transaction_ && transaction_->generation == generation_;
  transaction_.reset();
  if (sameSession)
    rollbackOnServer(); // else the transaction ended with its session
}

// Never throws: it runs while a failure unwinds, and when a table closes.
void PgConnection::rollbackOnServer() {
  if (!conn_ || !stands())
    return;
  try {
    pg_result *result = exec("ROLLBACK");
    countRoundTrip();
    PQclear(result);
  } catch (const EngineError &) {
    // The session ended before its answer came, and the transaction with it.
  }
}

// Asked on a new connection, which ended the transaction's session first if
// it still lived, so that the answer is final.
bool PgConnection::stored(const std::string &transactionId) {
  if (unsettled_ == transactionId)
    unsettled_.reset();
  for (int asked = 0; asked < kFateQuestions; ++asked) {
    std::string status;
    try {
      PgResult fate = run("SELECT pg_xact_status($1::xid8)", {transactionId});
      status = fate.isNull(0, 0) ? "" : fate.text(0, 0);
    } catch (const EngineError &error) {
      if (error.code() != DBE_ERR_VALUE)
        throw;
      return false; // an id in the future: a server (a promoted standby) that never had it
    }
    if (status != "in progress")
      return status == "committed";
    // The old session would not end in the time given: once more.
    if (std::string ending = endingOf(endedSession_); !ending.empty())
      execute(ending);
  }
  unsettled_ = transactionId;
  throw EngineError(DBE_ERR_SERVER_LOST, kFateUnknown);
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

PgResult PgConnection::execute(const std::string &sql) {
  ensureConnected();
  pg_result *result = exec(sql);
  countRoundTrip();
  ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    fail(result);
  return PgResult(result);
}

void PgConnection::stream(const std::string &sql, const std::function<bool(const PgResult &row)> &visit) {
  ensureConnected();
  if (PQsendQuery(conn_, sql.c_str()) != 1 || PQsetSingleRowMode(conn_) != 1)
    fail(nullptr);
  countRoundTrip();
  pg_result *failed = nullptr;
  while (pg_result *result = nextResult()) {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_SINGLE_TUPLE && !failed) {
      bool more = false;
      try {
        more = visit(PgResult(result));
      } catch (...) {
        drop(); // the rest of the answer is still on its way
        throw;
      }
      if (!more) {
        drop();
        return;
      }
    } else if (status != PGRES_TUPLES_OK && !failed) {
      failed = result; // the rest of the answer is read first
    } else {
      PQclear(result);
    }
  }
  if (failed)
    fail(failed);
}

PgResult PgConnection::run(const std::string &sql, const std::vector<PgParameter> &parameters) {
  return std::move(runAll({{sql, parameters}}).front());
}

// A statement is prepared once per connection, in the same round trip as its first use.
const std::string &PgConnection::statementName(const std::string &sql, std::vector<std::string> &toPrepare) {
  auto found = prepared_.find(sql);
  if (found == prepared_.end()) {
    // A name never given before: one prepared in a batch that failed may still exist.
    found = prepared_.emplace(sql, "dbe" + std::to_string(++statementsNamed_)).first;
    toPrepare.push_back(sql);
  }
  return found->second;
}

void PgConnection::forgetPrepared(const std::vector<std::string> &toPrepare) {
  for (const auto &sql : toPrepare)
    prepared_.erase(sql);
}

std::vector<PgConnection::GroupAnswer>
PgConnection::pipeline(const std::vector<const std::vector<PgStatement> *> &groups,
                       std::vector<std::string> &toPrepare) {
  // Each group prepares its own new statements, so that one that fails to
  // prepare fails its group only.
  std::vector<std::vector<const std::string *>> names(groups.size());
  std::vector<size_t> preparing(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t before = toPrepare.size();
    for (const auto &statement : *groups[g])
      names[g].push_back(statement.prepared ? &statementName(statement.sql, toPrepare) : nullptr);
    preparing[g] = toPrepare.size() - before;
  }
  bool sent = PQenterPipelineMode(conn_) == 1;
  for (size_t g = 0, p = 0; g < groups.size(); ++g) {
    for (size_t end = p + preparing[g]; p < end; ++p)
      sent = sent &&
             PQsendPrepare(conn_, prepared_.at(toPrepare[p]).c_str(), toPrepare[p].c_str(), 0, nullptr) == 1;
    for (size_t i = 0; sent && i < groups[g]->size(); ++i) {
      std::vector<const char *> values;
      for (const auto &parameter : (*groups[g])[i].parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
      const int count = static_cast<int>(values.size());
      sent = names[g][i] ? PQsendQueryPrepared(conn_, names[g][i]->c_str(), count, values.data(), nullptr,
                                               nullptr, 0) == 1
                         : PQsendQueryParams(conn_, (*groups[g])[i].sql.c_str(), count, nullptr,
                                             values.data(), nullptr, nullptr, 0) == 1;
    }
    sent = sent && PQpipelineSync(conn_) == 1;
  }
  countRoundTrip();
  if (!sent) {
    PQexitPipelineMode(conn_);
    return {};
  }
  // Every answer up to the last synchronisation point is read, also after a
  // failure, so that the connection is ready for the next call.
  std::vector<GroupAnswer> answers(groups.size());
  bool broken = false;
  for (size_t g = 0; g < groups.size() && !broken; ++g) {
    GroupAnswer &answer = answers[g];
    for (size_t i = 0; i < preparing[g] + groups[g]->size(); ++i) {
      pg_result *result = nextResult();
      if (!result) {
        broken = true; // the connection is gone
        break;
      }
      ExecStatusType status = PQresultStatus(result);
      if (!answer.failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        answer.failed.emplace(result);
      else if (i >= preparing[g] && !answer.failed)
        answer.results.emplace_back(result);
      else
        PQclear(result);
      while (pg_result *end = nextResult()) // the NULL that ends each statement's answer
        PQclear(end);
    }
    while (pg_result *result = nextResult()) {
      bool synchronised = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
      PQclear(result);
      if (synchronised)
        break;
    }
  }
  PQexitPipelineMode(conn_);
  return answers;
}

std::vector<PgResult> PgConnection::runAll(const std::vector<PgStatement> &statements) {
  ensureConnected();
  std::vector<std::string> toPrepare;
  std::vector<GroupAnswer> answers = pipeline({&statements}, toPrepare);
  if (answers.empty() || answers[0].failed || answers[0].results.size() != statements.size()) {
    forgetPrepared(toPrepare);
    fail(answers.empty() || !answers[0].failed ? nullptr : answers[0].failed->release());
  }
  return std::move(answers[0].results);
}

bool PgConnection::lockRecord(uint32_t table, int64_t id, const void *holder,
                              const std::vector<PgStatement> &along, std::vector<PgResult> *alongResults) {
  auto key = std::make_pair(table, id);
  if (auto held = locks_.find(key); held != locks_.end())
    return held->second == holder;
  // A lock held only for one write, or by a program whose end the server is
  // just taking in, is gone in a moment: that moment is waited out; a record
  // held for editing stays held far longer.
  const std::vector<PgParameter> lockNumbers = lockKey(table, id);
  const std::string tryLock = "SELECT pg_try_advisory_lock($1::int4, $2::int4)";
  std::vector<PgStatement> first{{tryLock, lockNumbers}};
  first.insert(first.end(), along.begin(), along.end());
  std::vector<PgResult> results = runAll(first);
  if (results.front().text(0, 0) == "t") {
    if (alongResults)
      for (size_t i = 1; i < results.size(); ++i)
        alongResults->push_back(std::move(results[i]));
  } else {
    auto deadline = std::chrono::steady_clock::now() + kTransientHold;
    do {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (run(tryLock, lockNumbers).text(0, 0) != "t");
  }
  locks_[key] = holder;
  return true;
}

std::optional<PgStatement> PgConnection::releasing(uint32_t table, int64_t id, const void *holder) {
  auto held = locks_.find(std::make_pair(table, id));
  if (held == locks_.end() || held->second != holder)
    return std::nullopt;
  locks_.erase(held);
  return PgStatement{kUnlock, lockKey(table, id)};
}

void PgConnection::unlockRecord(uint32_t table, int64_t id, const void *holder) {
  auto key = std::make_pair(table, id);
  auto held = locks_.find(key);
  if (held == locks_.end() || held->second != holder)
    return;
  locks_.erase(held);
  if (!conn_ || !stands()) {
    if (conn_)
      drop();
    return; // the lock ends with the session
  }
  try {
    run(kUnlock, lockKey(table, id));
  } catch (const EngineError &) {
    // A connection that broke just now ended the lock with its session; a
    // write already stored stays reported as stored.
  }
}
