// A server table's reads: ends, neighbours, walks, counts and seeks.
#include "drivers/postgresql/PgTable.h"

#include "drivers/postgresql/PgOrderScan.h"

#include <algorithm>

namespace {

// Walks this long or shorter read the rows passed whole, in the same round
// trip; longer ones read only the identities, then the row reached.
constexpr int64_t kWholeRowWalk = 64;
// Walks this long or shorter ask all segments of the order in one round trip.
constexpr int64_t kBatchedWalk = 4096;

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

// The limit as a number in the statement: with a parameter, the plan the
// server keeps for a prepared statement may sort the table instead of reading the index.
std::string PgTable::endSql(const Order &order, Direction direction, int count) const {
  return select_ + " ORDER BY " + orderSql_.orderBy(order, direction) + " LIMIT " + std::to_string(count);
}

std::optional<Row> PgTable::end(const Order &order, Direction direction) {
  return firstRow(endSql(order, direction, 1), {});
}

std::vector<Row> PgTable::endRows(const Order &order, Direction direction, int count) {
  if (count <= 0)
    return {};
  return rows(runOne(endSql(order, direction, count), {}));
}

std::vector<Row> PgTable::endRowsWithOtherEnd(const Order &order, Direction direction, int count,
                                              std::optional<Row> &otherEnd) {
  const Direction other = direction == Direction::Forward ? Direction::Backward : Direction::Forward;
  std::vector<PgResult> results =
      run({{endSql(order, direction, std::max(count, 1)), {}}, {endSql(order, other, 1), {}}});
  otherEnd = results[1].rows() ? std::optional<Row>(row(results[1], 0)) : std::nullopt;
  std::vector<Row> read = rows(results[0]);
  read.resize(std::min<size_t>(read.size(), std::max(count, 0)));
  return read;
}

// Both sides, and the count, in one round trip.
Beside PgTable::fetchBeside(const Order &order, const Place &beforePlace, int before, const Place &afterPlace,
                            int after, const CountFrom *countFrom) {
  const BesideAsked asked{order,  beforePlace,
                          before, afterPlace,
                          after,  countFrom ? std::optional<CountFrom>(*countFrom) : std::nullopt};
  if (std::optional<Beside> ready = besideReadAlong(asked))
    return std::move(*ready);
  BesideStatements sent = besideStatements(asked);
  return besideOf(asked, sent, run(sent.statements));
}

PgTable::BesideStatements PgTable::besideStatements(const BesideAsked &asked) const {
  BesideStatements sent;
  if (asked.before > 0) {
    sent.statements =
        segmentStatements(select_, asked.order, asked.beforePlace, Direction::Backward, asked.before);
    sent.backward = sent.statements.size();
  }
  if (asked.after > 0)
    for (auto &statement :
         segmentStatements(select_, asked.order, asked.afterPlace, Direction::Forward, asked.after))
      sent.statements.push_back(std::move(statement));
  sent.rows = sent.statements.size();
  if (asked.countFrom && asked.afterPlace.rowid < INT64_MAX)
    for (auto &statement : countStatements(asked.order, *asked.countFrom, asked.afterPlace))
      sent.statements.push_back(std::move(statement));
  return sent;
}

Beside PgTable::besideOf(const BesideAsked &asked, const BesideStatements &sent,
                         const std::vector<PgResult> &results) const {
  Beside beside;
  for (size_t s = 0; s < sent.rows; ++s) {
    std::vector<Row> &side = s < sent.backward ? beside.before : beside.after;
    int limit = s < sent.backward ? asked.before : asked.after;
    for (int i = 0; i < results[s].rows() && static_cast<int>(side.size()) < limit; ++i)
      side.push_back(row(results[s], i));
  }
  if (results.size() > sent.rows)
    beside.counted = countedFrom(results, sent.rows, asked.countFrom->limit);
  return beside;
}

bool PgTable::sharesRoundTrips(const TableDriver &other) const {
  const auto *table = dynamic_cast<const PgTable *>(&other);
  return table && table->connection_ == connection_;
}

bool PgTable::mayRideAlong() const {
  return !pending_ && !releaseWithNext_ && !inTransaction_ && !connection_->inTransaction() &&
         !connection_->holdsTransaction();
}

void PgTable::fetchBesideAlong(const Order &order, const Place &beforePlace, int before,
                               const Place &afterPlace, int after, const CountFrom *countFrom) {
  along_.reset();
  if (!mayRideAlong())
    return;
  ReadAlong along{{order, beforePlace, before, afterPlace, after,
                   countFrom ? std::optional<CountFrom>(*countFrom) : std::nullopt},
                  {},
                  std::nullopt,
                  0};
  along.sent = besideStatements(along.asked);
  std::vector<PgStatement> statements = along.sent.statements;
  if (schema_.countsChanges)
    statements.push_back({counterSql_, {}});
  along_ = std::move(along);
  connection_->ride({this, std::move(statements),
                     [this](std::vector<PgResult> *results) {
                       if (!along_ || !results) {
                         along_.reset();
                         return;
                       }
                       along_->results = std::move(*results);
                       along_->trip = connection_->roundTrips();
                     },
                     std::nullopt});
}

std::optional<Beside> PgTable::besideReadAlong(const BesideAsked &asked) {
  std::optional<ReadAlong> along = std::move(along_);
  along_.reset();
  connection_->dropRider(this);
  if (!along || !along->results || along->trip != connection_->roundTrips() || !(along->asked == asked) ||
      pending_ || releaseWithNext_)
    return std::nullopt;
  std::vector<PgResult> &results = *along->results;
  if (schema_.countsChanges) {
    takeCounter(results.back(), 0);
    results.pop_back();
  }
  return besideOf(asked, along->sent, results);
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

PgStatement PgTable::readStatement(int64_t rowid) const {
  return {select_ + " WHERE " + orderSql_.dialect().identity + " = $1", {std::to_string(rowid)}};
}

std::optional<Row> PgTable::read(int64_t rowid) {
  const PgStatement statement = readStatement(rowid);
  return firstRow(statement.sql, statement.parameters);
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
