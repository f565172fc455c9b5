// A server table's record locks: the edit's, and the one a single write takes.
#include "drivers/postgresql/PgTable.h"

#include "EngineError.h"
#include "sql/Identifier.h"
#include "text/CaseFold.h"
#include "text/Utf8.h"

// An update's or a delete's statement ends with its condition.
PgStatement PgTable::lockedWrite(const PgStatement &write, int64_t rowid) const {
  PgStatement locked = write;
  for (PgParameter &number : PgConnection::lockKey(schema_.oid, rowid))
    locked.parameters.push_back(std::move(number));
  locked.sql += " AND pg_try_advisory_xact_lock(" + mark(locked.parameters.size() - 1) + "::int4, " +
                mark(locked.parameters.size()) + "::int4)";
  return locked;
}

void PgTable::takeLockForWrite(int64_t rowid) {
  lockForWrite_.reset();
  if (!connection_->lockRecord(schema_.oid, rowid, this))
    throw EngineError(DBE_ERR_RECORD_LOCKED, "Table: " + location_);
  locked_ = rowid;
  lockGeneration_ = connection_->generation();
}

bool PgTable::holdsRecordLock(int64_t rowid) {
  return locked_ == rowid && connection_->probe() && lockGeneration_ == connection_->generation();
}

// The lock for one write is taken by the write itself (writeAlone), in its
// round trip; here only a cursor of this connection that holds it refuses it.
bool PgTable::lockRecord(int64_t rowid) {
  connection_->dropRider(&lockedAlong_);
  settle();
  if (holdsRecordLock(rowid))
    return true;
  unlockRecord();
  if (connection_->heldByAnother(schema_.oid, rowid, this))
    return false;
  lockForWrite_ = rowid;
  return true;
}

// The lock, the record and the change counter in one round trip.
std::optional<Row> PgTable::lockAndRead(int64_t rowid, bool &locked) {
  connection_->dropRider(&lockedAlong_); // its lock would be taken twice
  settle();
  std::optional<LockedAlong> taken = std::move(lockedAlong_);
  lockedAlong_.reset();
  if (taken && taken->rowid == rowid && taken->trip == connection_->roundTrips() && holdsRecordLock(rowid)) {
    locked = true;
    return recordReadWithCounter(taken->results);
  }
  if (holdsRecordLock(rowid)) {
    locked = true;
    return read(rowid);
  }
  unlockRecord();
  std::vector<PgResult> results;
  locked = connection_->lockRecord(schema_.oid, rowid, this, readWithCounter(rowid), &results);
  if (!locked)
    return std::nullopt;
  locked_ = rowid;
  lockGeneration_ = connection_->generation();
  if (results.empty()) // taken after a wait: read as it is now
    return read(rowid);
  return recordReadWithCounter(results);
}

std::vector<PgStatement> PgTable::readWithCounter(int64_t rowid) const {
  std::vector<PgStatement> statements{readStatement(rowid)};
  if (schema_.countsChanges)
    statements.push_back({counterSql_, {}});
  return statements;
}

std::optional<Row> PgTable::recordReadWithCounter(const std::vector<PgResult> &results) {
  if (schema_.countsChanges)
    takeCounter(results.back(), 0);
  if (results.front().rows() == 0)
    return std::nullopt;
  return row(results.front(), 0);
}

// A lock still waiting to travel along with another table's round trip is
// not taken at all.
void PgTable::unlockRecord() {
  connection_->dropRider(&lockedAlong_);
  lockedAlong_.reset();
  lockForWrite_.reset();
  if (!locked_)
    return;
  settle();
  if (lockGeneration_ == connection_->generation())
    connection_->unlockRecord(schema_.oid, *locked_, this);
  locked_.reset();
}

// Only where this table holds no lock and may send along (mayRideAlong).
void PgTable::lockAndReadAlong(int64_t rowid) {
  lockedAlong_.reset();
  connection_->dropRider(&lockedAlong_);
  if (locked_ || !mayRideAlong())
    return;
  connection_->lockRecordAlong(
      schema_.oid, rowid, this, &lockedAlong_, readWithCounter(rowid),
      [this, rowid](std::vector<PgResult> *results) {
        locked_ = rowid;
        lockGeneration_ = connection_->generation();
        lockedAlong_ = LockedAlong{rowid, std::move(*results), connection_->roundTrips()};
      });
}

// The condition looks the prefix's first letters up in every letter case, as
// many as keep the index's ranges few: a value that starts with the whole
// prefix is among them.
void PgTable::lockAlongOnlyIfPrefixFound(int column, const std::string &prefix) {
  constexpr size_t kMostSpellings = 16;
  std::vector<std::string> spellings{""};
  for (char32_t letter : utf8::decodeAll(prefix)) {
    const std::vector<char32_t> variants = utf8::caseVariants(letter);
    if (spellings.size() * variants.size() > kMostSpellings)
      break;
    std::vector<std::string> longer;
    for (const std::string &spelling : spellings)
      for (char32_t variant : variants)
        utf8::append(longer.emplace_back(spelling), variant);
    spellings = std::move(longer);
  }
  const std::string value = quoteIdentifier(schema_.columns.at(static_cast<size_t>(column)).name) +
                            orderSql_.dialect().textCollation;
  connection_->lockAlongOnlyIf([this, spellings, value](std::vector<PgParameter> &parameters) {
    std::string ranges;
    for (const std::string &spelling : spellings) {
      parameters.emplace_back(spelling);
      parameters.emplace_back(spelling + "\U0010FFFF"); // after every value that starts with it
      ranges += std::string(ranges.empty() ? "" : " OR ") + "(" + value +
                " >= " + mark(parameters.size() - 1) + " AND " + value + " < " + mark(parameters.size()) +
                ")";
    }
    return "EXISTS (SELECT FROM " + table_ + " WHERE " + ranges + ")";
  });
}

void PgTable::endPrefixSearch() { connection_->lockAlongOnlyIf(nullptr); }

// A lock of a session that ended since went with it: nothing to send.
void PgTable::unlockWithNext() {
  connection_->dropRider(&lockedAlong_);
  lockedAlong_.reset();
  lockForWrite_.reset();
  if (!locked_)
    return;
  if (lockGeneration_ == connection_->generation())
    releaseWithNext_ = connection_->releasing(schema_.oid, *locked_, this);
  locked_.reset();
}
