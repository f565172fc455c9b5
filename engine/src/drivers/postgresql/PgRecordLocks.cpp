// Record locks: session advisory locks of (table, identity), shared by the
// tables of one connection as two programs share them.
#include "drivers/postgresql/PgConnection.h"

#include "EngineError.h"

#include <libpq-fe.h>

#include <chrono>
#include <thread>

namespace {
// A lock held this long at most is waited out (see lockRecord).
constexpr auto kTransientHold = std::chrono::milliseconds(250);
constexpr const char *kUnlock = "SELECT pg_advisory_unlock($1::int4, $2::int4)";

// The condition on pg_locks that holds for this session's lock of the record that $1, $2 name.
constexpr const char *kHeldLock =
    "locktype = 'advisory' AND pid = pg_backend_pid() AND classid = $1::int4::oid "
    "AND objid = $2::int4::oid AND objsubid = 2";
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

bool PgConnection::lockRecord(uint32_t table, int64_t id, const void *holder,
                              const std::vector<PgStatement> &along, std::vector<PgResult> *alongResults) {
  auto key = std::make_pair(table, id);
  if (auto held = locks_.find(key); held != locks_.end())
    return held->second == holder;
  // A lock held only for one write, or by a program whose end the server is
  // just taking in, is gone in a moment: that moment is waited out; a record
  // held for editing stays held far longer. It is taken only in the
  // connection's own session: none where a pooler ran the statement in another.
  ensureConnected();
  std::vector<PgParameter> lockNumbers = lockKey(table, id);
  lockNumbers.push_back(std::to_string(session_.pid));
  const std::string tryLock =
      "SELECT pg_try_advisory_lock($1::int4, $2::int4) WHERE pg_backend_pid() = $3::int4";
  const auto taken = [this](const PgResult &tried) {
    if (tried.rows() == 0)
      refuseShared("the record's lock was to be taken in another server session");
    return tried.text(0, 0) == "t";
  };
  std::vector<PgStatement> first{{tryLock, lockNumbers}};
  first.insert(first.end(), along.begin(), along.end());
  std::vector<PgResult> results;
  try {
    results = runAll(first);
  } catch (const EngineError &) {
    releaseIfTaken(table, id);
    throw;
  }
  if (taken(results.front())) {
    if (alongResults)
      for (size_t i = 1; i < results.size(); ++i)
        alongResults->push_back(std::move(results[i]));
  } else {
    auto deadline = std::chrono::steady_clock::now() + kTransientHold;
    do {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (!taken(run(tryLock, lockNumbers)));
  }
  locks_[key] = holder;
  return true;
}

// A statement along with the lock failed after the lock may have been taken,
// which no rollback undoes. Released only where this session holds it: an
// unlock that found none would read as a pooler's sign of a shared session.
// A session that ended, or a failed transaction that must end first, is left
// as it is.
void PgConnection::releaseIfTaken(uint32_t table, int64_t id) {
  if (shared_ || !conn_ || !stands() || PQtransactionStatus(conn_) != PQTRANS_IDLE)
    return;
  try {
    run(std::string(kUnlock) + " FROM pg_locks WHERE " + kHeldLock, lockKey(table, id));
  } catch (const EngineError &) {
    // The connection broke: the lock ended with its session.
  }
}

// The session's locks count how often each was taken: one that a statement
// before it in the same round trip took already is not taken a second time.
void PgConnection::lockRecordAlong(uint32_t table, int64_t id, const void *holder, const void *owner,
                                   std::vector<PgStatement> along,
                                   std::function<void(std::vector<PgResult> *alongResults)> then) {
  const auto key = std::make_pair(table, id);
  if (locks_.count(key))
    return;
  along.insert(along.begin(), lockAlongStatement(table, id));
  const uint64_t session = generation_;
  ride({owner, std::move(along),
        [this, key, holder, session, then](std::vector<PgResult> *results) {
          if (!results || results->front().text(0, 0) != "t" || session != generation_)
            return;
          locks_[key] = holder;
          results->erase(results->begin());
          then(results);
        },
        key});
}

PgStatement PgConnection::lockAlongStatement(uint32_t table, int64_t id) const {
  PgStatement lock{"", lockKey(table, id)};
  const std::string unless = lockCondition_ ? " OR NOT " + lockCondition_(lock.parameters) : "";
  lock.sql = std::string("SELECT CASE WHEN EXISTS (SELECT FROM pg_locks WHERE ") + kHeldLock + ")" + unless +
             " THEN false ELSE pg_try_advisory_lock($1::int4, $2::int4) END";
  return lock;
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
    // Not held by the session that runs the statement: a pooler runs it in
    // another; the next call is refused, and the lock released where it is.
    if (run(kUnlock, lockKey(table, id)).text(0, 0) != "t" && !shared_)
      shared_ = leftBehind_ = true;
    if (leftBehind_)
      releaseLeftBehind();
  } catch (const EngineError &) {
    // A connection that broke just now ended the lock with its session; a
    // write already stored stays reported as stored.
  }
}
