/*
 * Gives storage drivers default behaviour built from their own basic calls. The table defaults
 * combine end, fetch, read and the single-row writes, and a driver overrides those it can do in
 * fewer steps. Reading onward relies on a place, the order's key values plus the row id, copied
 * from the last row seen. Most database defaults refuse with DBE_ERR_DRIVER, and the bulk writer
 * turns a stream into single writes.
 */
#include "Driver.h"
#include "EngineError.h"

#include <algorithm>

namespace {
constexpr int kWalkBatch = 256;
}

// Without a starting place the end row itself is visited and counted; with one, that row is not,
// since fetch begins strictly after it. With n = 600 and no place, end gives 1 row and the fetches
// ask for 256, 256 and 87. The row at which visit returns false counts as passed.
int64_t TableDriver::walkKeys(const Order &order, const Place *from, Direction direction, int64_t n,
                              const std::function<bool(int64_t rowid)> &visit) {
  auto placeOf = [&](const Row &row) {
    Place place;
    place.rowid = row.rowid;
    for (int column : order)
      place.key.push_back(row.values[column]);
    return place;
  };
  int64_t passed = 0;
  std::vector<Row> batch;
  if (!from) {
    if (n <= 0)
      return 0;
    auto first = end(order, direction);
    if (!first)
      return 0;
    ++passed;
    if (!visit(first->rowid))
      return passed;
    // Kept in the batch so that the place to go on from can be taken from it below.
    batch.push_back(std::move(*first));
  }
  Place at = from ? *from : placeOf(batch.back());
  while (passed < n) {
    batch = fetch(order, at, direction, static_cast<int>(std::min<int64_t>(kWalkBatch, n - passed)));
    for (const Row &row : batch) {
      ++passed;
      if (!visit(row.rowid))
        return passed;
    }
    // Only an empty batch ends the order early; after a short one, another fetch is made.
    if (batch.empty())
      break;
    at = placeOf(batch.back());
  }
  return passed;
}

// The comparison and the write are separate calls, so the caller must hold the record's lock
// across both, as Cursor::modify does.
bool TableDriver::updateAsRead(int64_t rowid, const Values &asRead, const Values &values,
                               const std::vector<bool> &changed) {
  auto stored = read(rowid);
  return stored && stored->values == asRead && update(rowid, values, changed);
}

bool TableDriver::removeAsRead(int64_t rowid, const Values &asRead) {
  auto stored = read(rowid);
  return stored && stored->values == asRead && remove(rowid);
}

std::vector<Row> TableDriver::endRows(const Order &order, Direction direction, int count) {
  std::vector<Row> rows;
  auto first = count > 0 ? end(order, direction) : std::nullopt;
  if (!first)
    return rows;
  // The key is copied before the row is moved into the result, which empties its values.
  Place at;
  at.rowid = first->rowid;
  for (int column : order)
    at.key.push_back(first->values[column]);
  rows.push_back(std::move(*first));
  for (auto &row : fetch(order, at, direction, count - 1))
    rows.push_back(std::move(row));
  return rows;
}

Beside TableDriver::fetchBeside(const Order &order, const Place &beforePlace, int before,
                                const Place &afterPlace, int after, const CountFrom *) {
  Beside beside;
  if (before > 0)
    beside.before = fetch(order, beforePlace, Direction::Backward, before);
  if (after > 0)
    beside.after = fetch(order, afterPlace, Direction::Forward, after);
  return beside;
}

// A locked record that no longer exists gives no row with locked true. The lock is then still
// held, and the caller must release it, as Cursor::lock does.
std::optional<Row> TableDriver::lockAndRead(int64_t rowid, bool &locked) {
  locked = lockRecord(rowid);
  return locked ? read(rowid) : std::nullopt;
}

bool DatabaseDriver::adoptTable(const std::string &table) {
  if (!find(table))
    throw EngineError(DBE_ERR_TABLE_NOT_FOUND, "Table: " + table);
  return false;
}

// A storage that cannot do these says so.
void DatabaseDriver::copyTable(const std::string &table, DatabaseDriver &) {
  throw EngineError(DBE_ERR_DRIVER,
                    {{DBE_ERR_DRIVER, 0, "This storage cannot copy a table whole: " + table}});
}

std::vector<std::string> DatabaseDriver::checkTable(const std::string &table, std::string &) {
  throw EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, 0, "This storage cannot check a table: " + table}});
}

std::vector<HeldRecordLock> DatabaseDriver::recordLocks() {
  throw EngineError(DBE_ERR_DRIVER,
                    {{DBE_ERR_DRIVER, 0,
                      "Record locks are listed for a database on a server only: table files do "
                      "not say who holds them"}});
}

void DatabaseDriver::begin(bool) {
  throw EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, 0,
                                      "This storage keeps each table apart: no transaction holds them all"}});
}

// Refuses through begin's error. A driver that overrides begin must override this too, or a commit
// would call its begin again.
void DatabaseDriver::commit() { begin(false); }

// Must not throw, so it does nothing where the others refuse.
void DatabaseDriver::rollback() {}

void DatabaseDriver::restoreTables(DatabaseDriver &, const std::vector<std::string> &, const WorkProgress &) {
  throw EngineError(DBE_ERR_DRIVER,
                    {{DBE_ERR_DRIVER, 0, "This storage cannot restore tables from that backup"}});
}

namespace {
// Each row stored as it comes, by the table's own writes: a storage whose
// writes cost no round trip needs nothing more.
class RowByRowWriter : public BulkWriter {
public:
  RowByRowWriter(TableDriver &table, std::optional<BulkMatch> match)
      : table_(table), match_(std::move(match)) {}

  void put(const Values &values) override {
    // Counted before the write, so a failure on the third put reports record 3.
    ++records_;
    try {
      // The empty order is row id order: among several records with the value, the one with the
      // lowest row id is updated. When none has it, control falls through to the insert.
      if (match_)
        if (auto stored = table_.firstEqual({}, match_->column, values.at(match_->column))) {
          table_.update(stored->rowid, values, match_->given);
          ++totals_.updated;
          return;
        }
      table_.insert(values);
      ++totals_.added;
    } catch (const EngineError &error) {
      throw BulkRecordError(error, records_);
    }
  }
  BulkTotals finish() override { return totals_; }

private:
  // A reference only: the table must outlive the writer.
  TableDriver &table_;
  std::optional<BulkMatch> match_;
  int64_t records_ = 0;
  BulkTotals totals_;
};
} // namespace

std::unique_ptr<BulkWriter> TableDriver::bulkWriter(const std::optional<BulkMatch> &match) {
  return std::make_unique<RowByRowWriter>(*this, match);
}
