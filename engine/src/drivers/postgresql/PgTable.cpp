#include "drivers/postgresql/PgTable.h"

#include "EngineError.h"
#include "drivers/postgresql/PgBookkeeping.h"
#include "drivers/postgresql/PgValues.h"
#include "sql/Identifier.h"

#include <algorithm>

namespace {

// Without the identity column a table can only be read: its records are
// told apart by their physical place, which an update moves.
const char *kPhysicalPlace = "((ctid::text::point)[0]::bigint * 65536 + (ctid::text::point)[1]::bigint)";

SqlDialect postgresDialect(bool hasIdentity) {
  SqlDialect dialect;
  dialect.parameterMark = '$';
  // The physical place packs block and item into one number: ctid (2,5) gives 2 * 65536 + 5 =
  // 131077.
  dialect.identity = hasIdentity ? quoteIdentifier(kIdentityColumn) : kPhysicalPlace;
  // The "C" collation compares by bytes, so the order of texts does not hang on the database's
  // locale.
  dialect.textCollation = " COLLATE \"C\"";
  dialect.saysWhereBlanksSort = true;
  dialect.hasRowValues = true;
  return dialect;
}

} // namespace

PgTable::PgTable(std::shared_ptr<PgConnection> connection, PgSchema schema, bool readOnly)
    : connection_(std::move(connection)), schema_(std::move(schema)), readOnly_(readOnly),
      orderSql_(schema_.columns, postgresDialect(schema_.hasIdentity)),
      location_(schema_.schema + "." + schema_.table),
      table_(quoteIdentifier(schema_.schema) + "." + quoteIdentifier(schema_.table)) {
  select_ = "SELECT " + orderSql_.dialect().identity;
  for (const auto &column : schema_.columns)
    select_ += ", " + quoteIdentifier(column.name);
  select_ += " FROM " + table_;
  counterSql_ = pgBookkeeping::readCounterSql(schema_.bookkeeping, schema_.schema, schema_.oid);
  countedSql_ =
      "SELECT set_config('" + std::string(kCountedSetting) + std::to_string(schema_.oid) + "', 't', true)";
  countSql_ = pgBookkeeping::countWriteSql(schema_.bookkeeping, schema_.schema, schema_.oid);
  checksAsRead_ = std::all_of(schema_.columns.begin(), schema_.columns.end(), comparableAsRead);
}

std::vector<PgResult> PgTable::run(std::vector<PgStatement> statements, int writes) {
  // A lock's release goes first, so that no failure of the rest keeps the lock.
  const bool releasing = releaseWithNext_.has_value();
  if (releasing)
    statements.insert(statements.begin(), std::move(*std::exchange(releaseWithNext_, std::nullopt)));
  if (schema_.countsChanges)
    statements.push_back({counterSql_, {}});
  // Read after the commit that waited for them, in its round trip; read
  // again when the commit's answer was lost and it was found stored.
  std::optional<std::vector<PgResult>> afterCommit;
  if (pending_ && writes == 0)
    afterCommit = commitPending(statements);
  else
    settle();
  if (writes > 0)
    countOwnWrite();
  std::vector<PgResult> results;
  try {
    results = afterCommit ? std::move(*afterCommit) : connection_->runAll(statements);
  } catch (...) {
    if (writes > 0)
      ++epoch_; // stored or not, the count is no longer known
    throw;
  }
  if (schema_.countsChanges) {
    takeCounter(results.back(), writes);
    results.pop_back();
  }
  if (releasing)
    results.erase(results.begin());
  return results;
}

void PgTable::takeCounter(const PgResult &counter, int writes) {
  counter_ = counter.rows() ? counter.integer(0, 0) : 0;
  counterFresh_ = true;
  writesAtCounter_ = connection_->tableWrites();
  // The counter moves once a transaction that changes the table, however
  // many writes it holds.
  if (writes == 0 || connection_->transactionId() == countedIn_)
    return;
  countedIn_ = connection_->transactionId();
  ownWrites_ += 1;
  if (inTransaction_)
    transactionWrites_ += 1;
}

void PgTable::countOwnWrite() {
  const bool fresh = counterFresh();
  connection_->countTableWrite();
  if (fresh)
    writesAtCounter_ = connection_->tableWrites();
}

bool PgTable::counterFresh() const { return counterFresh_ && writesAtCounter_ == connection_->tableWrites(); }

PgResult PgTable::runOne(const std::string &sql, const std::vector<PgParameter> &parameters, int writes) {
  return std::move(run({{sql, parameters}}, writes).front());
}

std::vector<PgStatement> PgTable::segmentStatements(const std::string &select, const Order &order,
                                                    const Place &from, Direction direction,
                                                    int64_t limit) const {
  std::vector<PgStatement> statements;
  for (const auto &segment : orderSql_.segmentsFrom(order, from, direction)) {
    std::vector<PgParameter> values = parameters(segment);
    values.push_back(std::to_string(limit));
    statements.push_back({select + " WHERE " + segment.where + " ORDER BY " + segment.orderBy + " LIMIT " +
                              mark(values.size()),
                          std::move(values)});
  }
  return statements;
}

PgTable::~PgTable() {
  connection_->dropRider(this);
  connection_->dropRider(&lockedAlong_);
  try {
    settle();
  } catch (const EngineError &) {
    // Its fate is found out by the next write, as for any commit whose answer was lost.
  }
  unlockRecord();
  if (inTransaction_)
    rollback();
}

std::string PgTable::columnName(int column) const { return quoteIdentifier(schema_.columns.at(column).name); }

Row PgTable::row(const PgResult &result, int number) const {
  Row row;
  row.rowid = result.integer(number, 0);
  row.values.reserve(schema_.columns.size());
  for (size_t i = 0; i < schema_.columns.size(); ++i)
    row.values.push_back(pgValueOf(result, number, static_cast<int>(i) + 1, schema_.columns[i].kind));
  return row;
}

std::vector<Row> PgTable::rows(const PgResult &result) const {
  std::vector<Row> out;
  out.reserve(result.rows());
  for (int i = 0; i < result.rows(); ++i)
    out.push_back(row(result, i));
  return out;
}

std::optional<Row> PgTable::firstRow(const std::string &sql, const std::vector<PgParameter> &parameters) {
  PgResult result = runOne(sql, parameters);
  if (result.rows() == 0)
    return std::nullopt;
  return row(result, 0);
}

// The counter read along with the table's last statement answers the first
// question after it, which is that statement's own (whether what it read
// still counts as before); any further question reads the counter again.
ChangeStamp PgTable::changeStamp() {
  ChangeStamp stamp = peekChangeStamp();
  counterFresh_ = false;
  return stamp;
}

ChangeStamp PgTable::peekChangeStamp() {
  if (!schema_.countsChanges)
    return std::nullopt;
  if (!counterFresh())
    run({});
  return *counter_ - ownWrites_ + (epoch_ << 40);
}
