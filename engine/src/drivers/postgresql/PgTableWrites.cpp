// A server table's writes, the fate of each when its answer is lost, and
// the transactions a caller begins.
#include "drivers/postgresql/PgTable.h"

#include "EngineError.h"
#include "sql/Identifier.h"

#include <algorithm>

namespace {
constexpr const char *kLockLost = "The record's lock ended with the connection; nothing was stored";

} // namespace

int64_t PgTable::insert(const Values &values) {
  std::string names, marks;
  std::vector<PgParameter> bound;
  for (size_t i = 0; i < schema_.columns.size(); ++i) {
    const ColumnDef &column = schema_.columns[i];
    if (column.readOnly || (column.hasDefault && values.at(i).null))
      continue;
    bound.push_back(parameter(values.at(i), column.kind));
    names += (names.empty() ? "" : ", ") + quoteIdentifier(column.name);
    marks += (marks.empty() ? "" : ", ") + mark(bound.size());
  }
  std::string sql = names.empty() ? "INSERT INTO " + table_ + " DEFAULT VALUES"
                                  : "INSERT INTO " + table_ + " (" + names + ") VALUES (" + marks + ")";
  sql += " RETURNING " + orderSql_.dialect().identity;
  int64_t rowid = 0;
  std::optional<PgResult> result = writeOnce(Write::Insert, rowid, {sql, bound});
  return result ? result->integer(0, 0) : rowid;
}

bool PgTable::update(int64_t rowid, const Values &values, const std::vector<bool> &changed) {
  return updateWhere(rowid, values, changed, nullptr);
}

bool PgTable::updateAsRead(int64_t rowid, const Values &asRead, const Values &values,
                           const std::vector<bool> &changed) {
  if (!checksAsRead_)
    return TableDriver::updateAsRead(rowid, asRead, values, changed);
  return updateWhere(rowid, values, changed, &asRead);
}

bool PgTable::remove(int64_t rowid) { return removeWhere(rowid, nullptr); }

bool PgTable::removeAsRead(int64_t rowid, const Values &asRead) {
  if (!checksAsRead_)
    return TableDriver::removeAsRead(rowid, asRead);
  return removeWhere(rowid, &asRead);
}

// Each column as the engine reads it (pgValueOf) against its value as read,
// blank and all: an empty text reads blank as a NULL does. Texts are
// compared as the server gives them, by the type's output (concat), which a
// cast to text is not for every type ("true" for t, a mask added to an
// address).
bool PgTable::comparableAsRead(const ColumnDef &column) {
  // A money column's text ("$12.50") is no number of the server's.
  return carrierOf(column.kind) != Carrier::Number || column.declaredType != "money";
}

std::string PgTable::asReadCondition(const Values &asRead, std::vector<PgParameter> &bound) const {
  std::string condition;
  for (size_t i = 0; i < schema_.columns.size(); ++i) {
    const dbe_kind kind = schema_.columns[i].kind;
    bound.push_back(parameter(asRead.at(i), kind));
    const std::string column = columnName(static_cast<int>(i)), value = mark(bound.size());
    const std::string text = "coalesce(" + value + "::text, '') COLLATE \"C\"";
    condition += " AND ";
    if (kind == DBE_KIND_BOOLEAN)
      condition += "coalesce(" + column + "::int, -1) = coalesce(" + value + "::int, -1)";
    else if (carrierOf(kind) == Carrier::Integer)
      condition += column + " IS NOT DISTINCT FROM " + value + "::int8";
    else if (carrierOf(kind) == Carrier::Number)
      condition += column + "::text::float8 IS NOT DISTINCT FROM " + value + "::float8";
    else if (kind == DBE_KIND_BLOB)
      condition += "coalesce(nullif(concat(" + column + "), '\\x'), '') = " + text;
    else if (kind == DBE_KIND_FIXEDCHAR)
      condition += "rtrim(concat(" + column + "), ' ') = " + text;
    else
      condition += "concat(" + column + ") = " + text;
  }
  return condition;
}

bool PgTable::updateWhere(int64_t rowid, const Values &values, const std::vector<bool> &changed,
                          const Values *asRead) {
  std::string assignments;
  std::vector<PgParameter> bound;
  for (size_t i = 0; i < schema_.columns.size(); ++i) {
    const ColumnDef &column = schema_.columns[i];
    if (column.readOnly || !changed.at(i))
      continue;
    bound.push_back(parameter(values.at(i), column.kind));
    assignments +=
        (assignments.empty() ? "" : ", ") + quoteIdentifier(column.name) + " = " + mark(bound.size());
  }
  // A record stored again unchanged is still a write, so that another
  // connection's write shows as a conflict here as it would for a change.
  for (size_t i = 0; assignments.empty() && i < schema_.columns.size(); ++i)
    if (!schema_.columns[i].readOnly)
      assignments = columnName(static_cast<int>(i)) + " = " + columnName(static_cast<int>(i));
  if (assignments.empty()) {
    auto stored = read(rowid);
    return stored && (!asRead || stored->values == *asRead);
  }
  bound.push_back(std::to_string(rowid));
  std::string where = orderSql_.dialect().identity + " = " + mark(bound.size());
  if (asRead)
    where += asReadCondition(*asRead, bound);
  PgStatement write{"UPDATE " + table_ + " SET " + assignments + " WHERE " + where, bound};
  std::optional<PgResult> result = writeOnce(Write::Update, rowid, write);
  return !result || result->affected() > 0;
}

bool PgTable::removeWhere(int64_t rowid, const Values *asRead) {
  std::vector<PgParameter> bound{std::to_string(rowid)};
  std::string where = orderSql_.dialect().identity + " = $1";
  if (asRead)
    where += asReadCondition(*asRead, bound);
  PgStatement write{"DELETE FROM " + table_ + " WHERE " + where, bound};
  std::optional<PgResult> result = writeOnce(Write::Remove, rowid, write);
  return !result || result->affected() > 0;
}

std::optional<PgResult> PgTable::writeOnce(Write kind, int64_t &rowid, const PgStatement &write) {
  settle();
  if (connection_->inTransaction()) {
    if (kind != Write::Insert && lockForWrite_ == rowid)
      takeLockForWrite(rowid); // held to the end of the caller's transaction no longer than before
    return runOne(write.sql, write.parameters, 1);
  }
  if (storedBefore(kind, rowid))
    return std::nullopt;
  return writeAlone(kind, rowid, write);
}

// The write counts itself, as the last statement before its commit: the
// trigger would count it with the write, and the counter's row would stay
// locked, for every other writer of the table, until the commit came a round
// trip later.
PgResult PgTable::writeAlone(Write kind, int64_t rowid, const PgStatement &write) {
  bool underLock = kind != Write::Insert && locked_ == rowid;
  // A lock taken for this write alone is taken by its transaction, to its
  // commit, and the write runs only when it was free.
  bool locksItself = kind != Write::Insert && !underLock && lockForWrite_ == rowid;
  uint64_t lockSession = lockGeneration_;
  std::vector<PgStatement> statements;
  if (locksItself)
    statements.push_back(
        {"SELECT pg_try_advisory_xact_lock($1::int4, $2::int4)", PgConnection::lockKey(schema_.oid, rowid)});
  if (schema_.countsChanges)
    statements.push_back({countedSql_, {}});
  statements.push_back(locksItself ? lockedWrite(write, rowid) : write);
  countOwnWrite();
  std::vector<PgResult> results;
  try {
    results = connection_->begin(statements);
  } catch (...) {
    ++epoch_; // stored or not, the count is no longer known
    throw;
  }
  PgResult result = std::move(results.back());
  if (locksItself && results.front().text(0, 0) != "t") {
    // Held by another: nothing was written. Taken as an edit's lock is,
    // which waits out a holder of a moment, the write runs under it.
    connection_->rollback();
    takeLockForWrite(rowid);
    return writeAlone(kind, rowid, write);
  }
  if (underLock && connection_->generation() != lockSession) {
    // The lock ended with its session while the record was checked: this
    // session holds none, and another program may have it by now.
    connection_->rollback();
    ++epoch_;
    throw EngineError(DBE_ERR_SERVER_LOST, kLockLost);
  }
  if (kind == Write::Insert)
    rowid = result.integer(0, 0);
  // The record's lock goes with the commit of a write that found its record:
  // the cursor releases it after the write anyway.
  PendingCommit commit{kind, rowid, std::nullopt};
  if (underLock && result.affected() > 0) {
    commit.release = connection_->releasing(schema_.oid, rowid, this);
    locked_.reset();
  }
  pending_ = std::move(commit);
  // A write that found no record leaves nothing for the caller to read.
  if (kind != Write::Insert && result.affected() == 0)
    settle();
  return result;
}

std::optional<std::vector<PgResult>> PgTable::commitPending(const std::vector<PgStatement> &then) {
  PendingCommit pending = std::move(*pending_);
  pending_.reset();
  std::vector<PgStatement> afterwards;
  if (pending.release)
    afterwards.push_back(std::move(*pending.release));
  afterwards.insert(afterwards.end(), then.begin(), then.end());
  std::string transaction = connection_->transactionId();
  std::optional<PgResult> counter;
  std::vector<PgResult> results;
  try {
    counter = connection_->commit(afterwards, schema_.countsChanges ? countSql_ : "", &results);
  } catch (const EngineError &) {
    ++epoch_;
    if (connection_->unsettled() == transaction)
      unsettled_ = UnsettledWrite{transaction, pending.kind, pending.rowid};
    throw;
  }
  if (counter)
    takeCounter(*counter, 1);
  else if (schema_.countsChanges)
    ++epoch_; // stored, its count lost with the commit's answer
  if (results.size() != afterwards.size())
    return std::nullopt;
  if (pending.release)
    results.erase(results.begin());
  return results;
}

void PgTable::settle() {
  if (pending_)
    commitPending({});
  if (releaseWithNext_)
    run({});
}

bool PgTable::storedBefore(Write kind, int64_t &rowid) {
  if (!unsettled_)
    return false;
  UnsettledWrite earlier = *unsettled_;
  bool stored = connection_->stored(earlier.transaction); // may fail again: still unsettled
  unsettled_.reset();
  if (!stored || earlier.kind != kind || (kind != Write::Insert && earlier.rowid != rowid))
    return false;
  rowid = earlier.rowid;
  return true;
}

void PgTable::begin() {
  settle();
  if (connection_->holdsTransaction())
    return; // the database's transaction holds every write of its tables
  connection_->begin();
  inTransaction_ = true;
  transactionWrites_ = 0;
}

void PgTable::commit() {
  settle();
  if (connection_->holdsTransaction())
    return;
  inTransaction_ = false;
  try {
    connection_->commit();
  } catch (...) {
    ++epoch_;
    throw;
  }
}

void PgTable::rollback() {
  settle();
  if (!inTransaction_)
    return;
  inTransaction_ = false;
  ownWrites_ -= transactionWrites_; // undone with the transaction
  connection_->rollback();
}
