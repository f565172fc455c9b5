#include "drivers/postgresql/PgConnection.h"

#include "EngineError.h"
#include "dbengine.h"
#include "drivers/postgresql/PgError.h"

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

PgConnection::PgConnection(std::string uri) : uri_(std::move(uri)) {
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

void PgConnection::execute(const std::string &sql) {
  ensureConnected();
  pg_result *result = PQexec(conn_, sql.c_str());
  ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    fail(result);
  PQclear(result);
}

PgResult PgConnection::run(const std::string &sql, const std::vector<PgParameter> &parameters) {
  ensureConnected();
  auto found = prepared_.find(sql);
  if (found == prepared_.end()) {
    std::string name = "dbe" + std::to_string(prepared_.size() + 1);
    pg_result *result = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
      fail(result);
    PQclear(result);
    found = prepared_.emplace(sql, name).first;
  }
  std::vector<const char *> values;
  for (const auto &parameter : parameters)
    values.push_back(parameter ? parameter->c_str() : nullptr);
  pg_result *result = PQexecPrepared(conn_, found->second.c_str(), static_cast<int>(values.size()),
                                     values.data(), nullptr, nullptr, 0);
  ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    fail(result);
  return PgResult(result);
}

bool PgConnection::lockRecord(uint32_t table, int64_t id, const void *holder) {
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
  auto deadline = std::chrono::steady_clock::now() + kTransientHold;
  while (run("SELECT pg_try_advisory_lock($1::int4, $2::int4)", lockKey).text(0, 0) != "t") {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
