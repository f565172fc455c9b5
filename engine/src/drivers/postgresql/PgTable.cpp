#include "drivers/postgresql/PgTable.h"

#include "EngineError.h"
#include "drivers/postgresql/PgOrderScan.h"
#include "sql/Identifier.h"

#include <algorithm>
#include <charconv>

namespace {
// Walks this long or shorter read the rows passed whole, in the same round
// trip; longer ones read only the identities, then the row reached.
constexpr int64_t kWholeRowWalk = 64;
// Walks this long or shorter ask all segments of the order in one round trip.
constexpr int64_t kBatchedWalk = 4096;

// Without the identity column a table can only be read: its records are
// told apart by their physical place, which an update moves.
const char *kPhysicalPlace = "((ctid::text::point)[0]::bigint * 65536 + (ctid::text::point)[1]::bigint)";

constexpr const char *kLockLost = "The record's lock ended with the connection; nothing was stored";

SqlDialect postgresDialect(bool hasIdentity) {
  SqlDialect dialect;
  dialect.parameterMark = '$';
  dialect.identity = hasIdentity ? quoteIdentifier(kIdentityColumn) : kPhysicalPlace;
  dialect.textCollation = " COLLATE \"C\"";
  dialect.saysWhereBlanksSort = true;
  dialect.hasRowValues = true;
  return dialect;
}

// Numbers travel in the server's text form, which no locale of this
// program may change: "1234.5" is never "1234,5".
std::string numberText(double number) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  return std::string(buffer, end);
}

// Bytes in the server's hex form of bytea, "\\x0aff", and back.
std::string byteaText(const std::string &bytes) {
  static const char *hex = "0123456789abcdef";
  std::string text = "\\x";
  for (unsigned char c : bytes) {
    text += hex[c >> 4];
    text += hex[c & 15];
  }
  return text;
}

std::string byteaBytes(const std::string &text) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string bytes;
  for (size_t i = 2; i + 1 < text.size(); i += 2)
    bytes += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
  return bytes;
}

template <class Number> Number parsed(const std::string &text) {
  Number number{};
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// The rows from the row counted from: those of the ranges before its own,
// and its place in its own; none when it is in none of them (it stands
// after the place, or too far before it).
std::optional<int64_t> countedFrom(const std::vector<PgResult> &results, size_t first, int64_t limit) {
  int64_t passed = 0;
  for (size_t r = first; r < results.size(); ++r) {
    const PgResult &range = results[r];
    if (!range.isNull(0, 1))
      return passed + range.integer(0, 1);
    const int64_t rows = range.integer(0, 0);
    if (rows >= limit)
      return std::nullopt;
    passed += rows;
  }
  return std::nullopt;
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
  std::string changes = quoteIdentifier(schema_.schema) + "." + quoteIdentifier(kChangesTable);
  std::string oid = std::to_string(schema_.oid) + "::oid";
  counterSql_ = "SELECT counter FROM " + changes + " WHERE table_oid = " + oid;
  countedSql_ =
      "SELECT set_config('" + std::string(kCountedSetting) + std::to_string(schema_.oid) + "', 't', true)";
  countSql_ = countChangeSql(changes, oid) + " RETURNING counter";
  checksAsRead_ = std::all_of(schema_.columns.begin(), schema_.columns.end(), comparableAsRead);
}

std::vector<PgResult> PgTable::run(std::vector<PgStatement> statements, int writes) {
  if (schema_.countsChanges)
    statements.push_back({counterSql_, {}});
  // Read after the commit that waited for them, in its round trip; read
  // again when the commit's answer was lost and it was found stored.
  std::optional<std::vector<PgResult>> afterCommit;
  if (pending_ && writes == 0)
    afterCommit = commitPending(statements);
  else
    settle();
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
  return results;
}

void PgTable::takeCounter(const PgResult &counter, int writes) {
  counter_ = counter.rows() ? counter.integer(0, 0) : 0;
  counterFresh_ = true;
  // The counter moves once a transaction that changes the table, however
  // many writes it holds.
  if (writes == 0 || connection_->transactionId() == countedIn_)
    return;
  countedIn_ = connection_->transactionId();
  ownWrites_ += 1;
  if (inTransaction_)
    transactionWrites_ += 1;
}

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

PgParameter PgTable::parameter(const Value &value, dbe_kind kind) const {
  if (value.null)
    return std::nullopt;
  if (kind == DBE_KIND_BLOB)
    return byteaText(value.text);
  switch (carrierOf(kind)) {
  case Carrier::Integer: return std::to_string(value.integer);
  case Carrier::Number: return numberText(value.number);
  case Carrier::Text: break;
  }
  return value.text;
}

std::vector<PgParameter> PgTable::parameters(const OrderSegment &segment) const {
  std::vector<PgParameter> out;
  for (const auto &[value, kind] : segment.parameters)
    out.push_back(parameter(value, kind));
  return out;
}

Value pgValueOf(const PgResult &result, int row, int field, dbe_kind kind) {
  if (result.isNull(row, field))
    return Value::blank();
  std::string text = result.text(row, field);
  if (kind == DBE_KIND_BOOLEAN)
    return Value::ofInteger(text == "t" ? 1 : 0);
  if (kind == DBE_KIND_BLOB)
    return Value::ofText(byteaBytes(text));
  if (carrierOf(kind) == Carrier::Integer)
    return Value::ofInteger(parsed<int64_t>(text));
  if (carrierOf(kind) == Carrier::Number)
    return Value::ofNumber(parsed<double>(text));
  // The server pads a fixed-length text with spaces; the engine's value is the text itself.
  if (kind == DBE_KIND_FIXEDCHAR)
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
  return Value::ofText(std::move(text)); // an empty text is blank
}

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

std::optional<Row> PgTable::end(const Order &order, Direction direction) {
  return firstRow(select_ + " ORDER BY " + orderSql_.orderBy(order, direction) + " LIMIT 1", {});
}

std::vector<Row> PgTable::endRows(const Order &order, Direction direction, int count) {
  if (count <= 0)
    return {};
  // The limit as a number in the statement: with a parameter, the plan the
  // server keeps for a prepared statement may sort the table instead of reading the index.
  return rows(runOne(
      select_ + " ORDER BY " + orderSql_.orderBy(order, direction) + " LIMIT " + std::to_string(count), {}));
}

// Both sides, and the count, in one round trip.
Beside PgTable::fetchBeside(const Order &order, const Place &beforePlace, int before, const Place &afterPlace,
                            int after, const CountFrom *countFrom) {
  std::vector<PgStatement> statements;
  size_t backward = 0;
  if (before > 0) {
    statements = segmentStatements(select_, order, beforePlace, Direction::Backward, before);
    backward = statements.size();
  }
  if (after > 0)
    for (auto &statement : segmentStatements(select_, order, afterPlace, Direction::Forward, after))
      statements.push_back(std::move(statement));
  const size_t rowStatements = statements.size();
  if (countFrom && afterPlace.rowid < INT64_MAX)
    for (auto &statement : countStatements(order, *countFrom, afterPlace))
      statements.push_back(std::move(statement));
  Beside beside;
  std::vector<PgResult> results = run(std::move(statements));
  for (size_t s = 0; s < rowStatements; ++s) {
    std::vector<Row> &side = s < backward ? beside.before : beside.after;
    int limit = s < backward ? before : after;
    for (int i = 0; i < results[s].rows() && static_cast<int>(side.size()) < limit; ++i)
      side.push_back(row(results[s], i));
  }
  if (results.size() > rowStatements)
    beside.counted = countedFrom(results, rowStatements, countFrom->limit);
  return beside;
}

// Each range of the order back from the last row not after the place, as
// far as the limit: how many rows it holds, and where in it the row counted
// from stands. Read as a walk is, by the index backward from the place; a
// bound below at that row would let the server choose a plan that reads
// the whole table for a range of a few rows.
std::vector<PgStatement> PgTable::countStatements(const Order &order, const CountFrom &from,
                                                  const Place &upTo) const {
  Place through = upTo;
  ++through.rowid; // the rows before it are those not after the place
  std::vector<PgStatement> statements;
  for (const auto &segment : orderSql_.segmentsFrom(order, through, Direction::Backward)) {
    std::vector<PgParameter> values = parameters(segment);
    values.push_back(std::to_string(from.place.rowid));
    // The identities in the order walked, as one array read once (OFFSET 0
    // keeps the server from reading it for each use); the limit as a number
    // in the statement, as in endRows.
    statements.push_back({"SELECT cardinality(w.a), array_position(w.a, " + mark(values.size()) +
                              "::bigint) FROM (SELECT ARRAY(SELECT " + orderSql_.dialect().identity +
                              " FROM " + table_ + " WHERE " + segment.where + " ORDER BY " + segment.orderBy +
                              " LIMIT " + std::to_string(from.limit) + ") AS a OFFSET 0) w",
                          std::move(values)});
  }
  return statements;
}

std::vector<Row> PgTable::fetch(const Order &order, const Place &from, Direction direction, int limit) {
  std::vector<Row> out;
  if (limit <= 0)
    return out;
  for (const PgResult &result : run(segmentStatements(select_, order, from, direction, limit)))
    for (int i = 0; i < result.rows() && static_cast<int>(out.size()) < limit; ++i)
      out.push_back(row(result, i));
  return out;
}

Walk PgTable::walk(const Order &order, const Place &from, Direction direction, int64_t n) {
  Walk walk;
  if (n <= kWholeRowWalk) {
    std::vector<Row> passed = fetch(order, from, direction, static_cast<int>(n));
    walk.passed = static_cast<int64_t>(passed.size());
    if (!passed.empty()) {
      walk.reached = std::move(passed.back());
      passed.pop_back();
      walk.before =
          std::vector<Row>(std::make_move_iterator(passed.rbegin()), std::make_move_iterator(passed.rend()));
    }
    return walk;
  }
  int64_t last = 0;
  walk.passed = walkKeys(order, &from, direction, n, [&](int64_t rowid) {
    last = rowid;
    return true;
  });
  if (walk.passed > 0)
    walk.reached = read(last);
  return walk;
}

// Only the identities of the rows passed travel.
int64_t PgTable::walkKeys(const Order &order, const Place *from, Direction direction, int64_t n,
                          const std::function<bool(int64_t rowid)> &visit) {
  if (n <= 0)
    return 0;
  std::string select = "SELECT " + orderSql_.dialect().identity + " FROM " + table_;
  std::vector<PgStatement> statements;
  if (from) {
    statements = segmentStatements(select, order, *from, direction, n);
  } else {
    statements.push_back(
        {select + " ORDER BY " + orderSql_.orderBy(order, direction) + " LIMIT $1", {std::to_string(n)}});
  }
  // A short walk asks every segment at once; a long one asks each for what
  // is still missing, so that no more identities travel than are passed.
  int64_t passed = 0;
  auto take = [&](const PgResult &result) {
    for (int i = 0; i < result.rows() && passed < n; ++i) {
      ++passed;
      if (!visit(result.integer(i, 0)))
        return false;
    }
    return true;
  };
  if (n <= kBatchedWalk) {
    for (const PgResult &result : run(std::move(statements)))
      if (!take(result))
        return passed;
    return passed;
  }
  for (auto &statement : statements) {
    statement.parameters.back() = std::to_string(n - passed);
    if (!take(runOne(statement.sql, statement.parameters)) || passed >= n)
      return passed;
  }
  return passed;
}

std::unique_ptr<OrderScan> PgTable::scanOrder(const Order &order) {
  settle(); // the scan's connection sees committed rows only
  std::string select = "SELECT " + orderSql_.dialect().identity;
  std::vector<dbe_kind> kinds;
  for (int column : order) {
    select += ", " + columnName(column);
    kinds.push_back(schema_.columns.at(column).kind);
  }
  select += " FROM " + table_ + " ORDER BY " + orderSql_.orderBy(order, Direction::Forward);
  return std::make_unique<PgOrderScan>(connection_->uri(), select, kinds);
}

int64_t PgTable::countBefore(const Order &order, const Place &place) {
  std::vector<PgStatement> statements;
  for (const auto &segment : orderSql_.segmentsFrom(order, place, Direction::Backward))
    statements.push_back({"SELECT count(*) FROM " + table_ + " WHERE " + segment.where, parameters(segment)});
  int64_t before = 0;
  for (const PgResult &result : run(std::move(statements)))
    before += result.integer(0, 0);
  return before;
}

int64_t PgTable::count() { return runOne("SELECT count(*) FROM " + table_, {}).integer(0, 0); }

std::optional<Row> PgTable::read(int64_t rowid) {
  return firstRow(select_ + " WHERE " + orderSql_.dialect().identity + " = $1", {std::to_string(rowid)});
}

std::optional<Row> PgTable::firstEqual(const Order &order, int column, const Value &value) {
  return firstRow(select_ + " WHERE " + orderSql_.compared(column) + " = $1 ORDER BY " +
                      orderSql_.orderBy(order, Direction::Forward) + " LIMIT 1",
                  {parameter(value, schema_.columns.at(column).kind)});
}

std::optional<Row> PgTable::firstAtLeast(const Order &order, int column, const std::string &text) {
  return firstRow(select_ + " WHERE " + orderSql_.compared(column) + " >= $1 ORDER BY " +
                      orderSql_.orderBy(order, Direction::Forward) + " LIMIT 1",
                  {text});
}

std::optional<std::string> PgTable::smallestAtLeast(int column, const std::string &text) {
  // Ordered as the column's index is (blanks first, then the identity), so that the seek reads it:
  // ordered otherwise, the server sorts the whole table.
  PgResult result =
      runOne("SELECT " + columnName(column) + " FROM " + table_ + " WHERE " + orderSql_.compared(column) +
                 " >= $1 ORDER BY " + orderSql_.orderBy(Order{column}, Direction::Forward) + " LIMIT 1",
             {text});
  if (result.rows() == 0)
    return std::nullopt;
  return result.text(0, 0);
}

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
  if (!counterFresh_)
    run({});
  return *counter_ - ownWrites_ + (epoch_ << 40);
}

bool PgTable::holdsRecordLock(int64_t rowid) {
  return locked_ == rowid && connection_->probe() && lockGeneration_ == connection_->generation();
}

// The lock for one write is taken by the write itself (writeAlone), in its
// round trip; here only a cursor of this connection that holds it refuses it.
bool PgTable::lockRecord(int64_t rowid) {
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
  settle();
  if (holdsRecordLock(rowid)) {
    locked = true;
    return read(rowid);
  }
  unlockRecord();
  std::vector<PgStatement> along{
      {select_ + " WHERE " + orderSql_.dialect().identity + " = $1", {std::to_string(rowid)}}};
  if (schema_.countsChanges)
    along.push_back({counterSql_, {}});
  std::vector<PgResult> results;
  locked = connection_->lockRecord(schema_.oid, rowid, this, along, &results);
  if (!locked)
    return std::nullopt;
  locked_ = rowid;
  lockGeneration_ = connection_->generation();
  if (results.empty()) // taken after a wait: read as it is now
    return read(rowid);
  if (schema_.countsChanges)
    takeCounter(results.back(), 0);
  if (results.front().rows() == 0)
    return std::nullopt;
  return row(results.front(), 0);
}

void PgTable::unlockRecord() {
  lockForWrite_.reset();
  if (!locked_)
    return;
  settle();
  if (lockGeneration_ == connection_->generation())
    connection_->unlockRecord(schema_.oid, *locked_, this);
  locked_.reset();
}
