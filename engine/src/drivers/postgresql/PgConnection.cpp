#include "drivers/postgresql/PgConnection.h"

#include "EngineError.h"
#include "dbengine.h"
#include "drivers/postgresql/PgError.h"
#include "drivers/postgresql/PgRoundTrips.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
// How long a connection attempt, a wait for another connection's lock and
// any one statement may take before the engine gives up.
constexpr const char *kConnectTimeoutSeconds = "10";
constexpr auto kTransientHold = std::chrono::milliseconds(250);
constexpr const char *kSessionSettings = "SET lock_timeout = '5s'; SET statement_timeout = '60s'; "
                                         "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'";

std::string connectionText(pg_conn *conn) {
  std::string text = conn ? PQerrorMessage(conn) : "out of memory";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}
} // namespace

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

PgConnection::PgConnection(std::string uri, bool counted) : uri_(std::move(uri)), counted_(counted) {
  try {
    connect();
  } catch (...) {
    PQfinish(conn_);
    throw;
  }
}

PgConnection::~PgConnection() { PQfinish(conn_); }

void PgConnection::connect() {
  // The URI's own settings win over the engine's defaults given before it.
  const char *keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char *values[] = {kConnectTimeoutSeconds, "dbengine", uri_.c_str(), nullptr};
  PQfinish(conn_);
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (counted_)
    pgRoundTrips::count();
  ++generation_;
  prepared_.clear();
  locks_.clear();
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
    throw EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, 0, connectionText(conn_)}});
  // The server's notices ("already exists, skipping") are no message for the user.
  PQsetNoticeProcessor(
      conn_, [](void *, const char *) {}, nullptr);
  execute(kSessionSettings);
}

void PgConnection::ensureConnected() {
  if (PQstatus(conn_) != CONNECTION_OK)
    connect();
}

void PgConnection::fail(pg_result *result) {
  if (PQstatus(conn_) != CONNECTION_OK) {
    PQclear(result);
    throw EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, 0, connectionText(conn_)}});
  }
  throwPgError(result, connectionText(conn_)); // clears the result
}

PgResult PgConnection::execute(const std::string &sql) {
  ensureConnected();
  pg_result *result = PQexec(conn_, sql.c_str());
  if (counted_)
    pgRoundTrips::count();
  ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    fail(result);
  return PgResult(result);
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

std::vector<PgResult> PgConnection::runAll(const std::vector<PgStatement> &statements) {
  ensureConnected();
  std::vector<std::string> toPrepare;
  std::vector<const std::string *> names;
  for (const auto &statement : statements)
    names.push_back(&statementName(statement.sql, toPrepare));
  auto forget = [&] {
    for (const auto &sql : toPrepare)
      prepared_.erase(sql);
  };
  bool sent = PQenterPipelineMode(conn_) == 1;
  for (const auto &sql : toPrepare)
    sent = sent && PQsendPrepare(conn_, prepared_.at(sql).c_str(), sql.c_str(), 0, nullptr) == 1;
  for (size_t i = 0; sent && i < statements.size(); ++i) {
    std::vector<const char *> values;
    for (const auto &parameter : statements[i].parameters)
      values.push_back(parameter ? parameter->c_str() : nullptr);
    sent = PQsendQueryPrepared(conn_, names[i]->c_str(), static_cast<int>(values.size()), values.data(),
                               nullptr, nullptr, 0) == 1;
  }
  sent = sent && PQpipelineSync(conn_) == 1;
  if (counted_)
    pgRoundTrips::count();
  if (!sent) {
    forget();
    PQexitPipelineMode(conn_);
    fail(nullptr);
  }
  // Every answer up to the synchronisation point is read, also after a
  // failure, so that the connection is ready for the next call.
  std::vector<PgResult> results;
  pg_result *failed = nullptr;
  size_t expected = toPrepare.size() + statements.size();
  for (size_t i = 0; i < expected; ++i) {
    pg_result *result = PQgetResult(conn_);
    if (!result)
      break; // the connection is gone
    ExecStatusType status = PQresultStatus(result);
    if (!failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      failed = result;
    } else if (i >= toPrepare.size() && !failed) {
      results.emplace_back(result);
    } else {
      PQclear(result);
    }
    while (pg_result *end = PQgetResult(conn_)) // the NULL that ends each statement's answer
      PQclear(end);
  }
  while (pg_result *result = PQgetResult(conn_)) {
    bool synchronised = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
    PQclear(result);
    if (synchronised)
      break;
  }
  PQexitPipelineMode(conn_);
  if (failed || results.size() != statements.size()) {
    forget();
    fail(failed);
  }
  return results;
}

bool PgConnection::lockRecord(uint32_t table, int64_t id, const void *holder,
                              const std::vector<PgStatement> &along, std::vector<PgResult> *alongResults) {
  auto key = std::make_pair(table, id);
  if (auto held = locks_.find(key); held != locks_.end())
    return held->second == holder;
  // The two-number form: the table's oid and the identity's low 32 bits.
  // Identities 2^32 apart share a lock, which refuses too much, never too little.
  // A lock held only for one write, or by a program whose end the server is
  // just taking in, is gone in a moment: that moment is waited out; a record
  // held for editing stays held far longer.
  std::vector<PgParameter> lockKey{std::to_string(static_cast<int32_t>(table)),
                                   std::to_string(static_cast<int32_t>(id))};
  const std::string tryLock = "SELECT pg_try_advisory_lock($1::int4, $2::int4)";
  std::vector<PgStatement> first{{tryLock, lockKey}};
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
    } while (run(tryLock, lockKey).text(0, 0) != "t");
  }
  locks_[key] = holder;
  return true;
}

void PgConnection::unlockRecord(uint32_t table, int64_t id, const void *holder) {
  auto key = std::make_pair(table, id);
  auto held = locks_.find(key);
  if (held == locks_.end() || held->second != holder)
    return;
  locks_.erase(held);
  if (PQstatus(conn_) != CONNECTION_OK)
    return; // the lock ended with the session
  try {
    run("SELECT pg_advisory_unlock($1::int4, $2::int4)",
        {std::to_string(static_cast<int32_t>(table)), std::to_string(static_cast<int32_t>(id))});
  } catch (const EngineError &) {
    // A connection that broke just now ended the lock with its session; a
    // write already stored stays reported as stored.
  }
}
