/*
 * Turns the calls of a table driver into SQL on one SQLite connection. Query texts are built from
 * quoted names and the row id, and they serve as keys to a cache of prepared statements; a
 * StatementScope around the use resets the statement before the method returns. Rows after a place
 * come from the ranges OrderSql works out, run one after another under a shared limit. Writes set
 * a flag that begin clears, and bulkWriter consults it before it ends and reopens the transaction
 * to change the journal. In a table without row ids, update records a changed identity and read
 * follows it.
 */
#include "drivers/sqlite/SqliteTable.h"

#include "drivers/sqlite/SqliteBulkWriter.h"
#include "drivers/sqlite/SqliteError.h"
#include "drivers/sqlite/SqliteJournal.h"
#include "drivers/sqlite/SqliteOrderScan.h"
#include "sql/Identifier.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {
// SQLite sorts NULL first and compares text by its bytes by itself.
SqlDialect sqliteDialect(const std::string &rowid) {
  // Both switches of the dialect stay false, so OrderSql names no place for blanks and compares no
  // row values: a place in an order of two columns that hold values is left through three ranges
  // forward.
  SqlDialect dialect;
  dialect.parameterMark = '?';
  dialect.identity = rowid;
  return dialect;
}
} // namespace

// The initializers from orderSql_ on read the members schema_ and file_, because the parameters
// have been moved from by then. Members are initialized in the order the class declares them, so
// those two must stay declared ahead of orderSql_, lock_, table_ and whereRowid_.
SqliteTable::SqliteTable(sqlite3 *db, SqliteSchema schema, std::string file, bool readOnly)
    : db_(db), schema_(std::move(schema)), readOnly_(readOnly), file_(std::move(file)),
      orderSql_(schema_.columns, sqliteDialect(schema_.rowid)), lock_(file_),
      table_(quoteIdentifier(schema_.table)), whereRowid_(" WHERE " + schema_.rowid + " = ?") {
  // The row id is result column 0 and schema column i is result column i + 1. row() reads by these
  // positions, so the two must change together.
  select_ = "SELECT " + schema_.rowid;
  for (const auto &column : schema_.columns)
    select_ += ", " + quoteIdentifier(column.name);
  select_ += " FROM " + table_;
  selectKeys_ = "SELECT " + schema_.rowid + " FROM " + table_;
}

// Statements belong to the connection and go first. Left to the members' own destruction, they
// would go after this body, when the connection has already been closed.
SqliteTable::~SqliteTable() {
  inserts_.clear();
  statements_.clear();
  sqlite3_close_v2(db_);
}

// The reference stays good until the table is destroyed: the map holds pointers, so growing it
// moves no statement. Equal texts share one statement, so a visit callback must not make the very
// query that is calling it.
SqliteStatement &SqliteTable::statement(const std::string &sql) {
  auto &slot = statements_[sql];
  if (!slot) {
    try {
      slot = std::make_unique<SqliteStatement>(db_, sql);
    } catch (...) {
      statements_.erase(sql);
      throw;
    }
  }
  return *slot;
}

void SqliteTable::execute(const std::string &sql) {
  StatementScope scope(statement(sql));
  while (scope->step()) {
  }
}

std::string SqliteTable::columnName(int column) const {
  return quoteIdentifier(schema_.columns.at(column).name);
}

// Fits statements whose text begins with select_, standing on a row.
Row SqliteTable::row(const SqliteStatement &statement) const {
  Row row;
  row.rowid = statement.integer(0);
  row.values.reserve(schema_.columns.size());
  for (size_t i = 0; i < schema_.columns.size(); ++i)
    row.values.push_back(statement.value(static_cast<int>(i) + 1, schema_.columns[i].kind));
  return row;
}

// The row is copied out before the scope ends and resets the statement. What bind hands over must
// live until then, since bound texts are not copied.
std::optional<Row> SqliteTable::firstRow(const std::string &sql,
                                         const std::function<void(SqliteStatement &)> &bind) {
  StatementScope scope(statement(sql));
  bind(*scope);
  if (!scope->step())
    return std::nullopt;
  return row(*scope);
}

// The last row is read as the first of the reversed order, so neither direction passes over the
// rest of the table.
std::optional<Row> SqliteTable::end(const Order &order, Direction direction) {
  return firstRow(select_ + " ORDER BY " + orderSql_.orderBy(order, direction) + " LIMIT 1",
                  [](SqliteStatement &) {});
}

// The ranges come nearest first, so reading them one after another keeps the order. The limit is
// shared: with limit 10, a first range of 3 rows and a second of 4 leave LIMIT 3 for the third.
void SqliteTable::forEachFrom(const std::string &select, const Order &order, const Place &from,
                              Direction direction, int64_t limit,
                              const std::function<bool(const SqliteStatement &)> &visit) {
  int64_t remaining = limit;
  // Bound texts point into the segment's parameters. The list of segments lives for the whole loop
  // and the scope resets its statement at the end of each pass, so the texts outlast their use.
  for (const auto &segment : orderSql_.segmentsFrom(order, from, direction)) {
    if (remaining <= 0)
      return;
    StatementScope scope(
        statement(select + " WHERE " + segment.where + " ORDER BY " + segment.orderBy + " LIMIT ?"));
    int parameter = 1;
    for (const auto &[value, kind] : segment.parameters)
      scope->bind(parameter++, value, kind);
    // A plain ? takes the number after the highest one used so far: behind ?1 to ?3 the limit is
    // parameter 4, which is where the loop above leaves the counter.
    scope->bindInteger(parameter, remaining);
    while (remaining > 0 && scope->step()) {
      --remaining;
      if (!visit(*scope))
        return;
    }
  }
}

std::vector<Row> SqliteTable::fetch(const Order &order, const Place &from, Direction direction, int limit) {
  std::vector<Row> rows;
  forEachFrom(select_, order, from, direction, limit, [&](const SqliteStatement &s) {
    rows.push_back(row(s));
    return true;
  });
  return rows;
}

// Without a place the walk starts at the first row of the direction and needs one statement. The
// row at which visit returns false is counted too: stopping at the third key gives 3.
int64_t SqliteTable::walkKeys(const Order &order, const Place *from, Direction direction, int64_t n,
                              const std::function<bool(int64_t rowid)> &visit) {
  int64_t passed = 0;
  auto step = [&](const SqliteStatement &s) {
    ++passed;
    return visit(s.integer(0));
  };
  if (from) {
    forEachFrom(selectKeys_, order, *from, direction, n, step);
    return passed;
  }
  StatementScope scope(
      statement(selectKeys_ + " ORDER BY " + orderSql_.orderBy(order, direction) + " LIMIT ?"));
  scope->bindInteger(1, n);
  while (scope->step() && step(*scope)) {
  }
  return passed;
}

// A single step reads its row at once; a longer one passes the keys alone
// and reads only the row it reaches.
Walk SqliteTable::walk(const Order &order, const Place &from, Direction direction, int64_t n) {
  Walk walk;
  if (n == 1) {
    auto rows = fetch(order, from, direction, 1);
    if (!rows.empty()) {
      walk.passed = 1;
      walk.reached = std::move(rows.front());
    }
    return walk;
  }
  // When fewer than n rows follow, the walk ends at the last one: with 3 rows left, n = 10 gives
  // passed 3 and the third row. With none left, no row is read.
  int64_t lastRowid = 0;
  walk.passed = walkKeys(order, &from, direction, n, [&](int64_t rowid) {
    lastRowid = rowid;
    return true;
  });
  if (walk.passed > 0)
    walk.reached = read(lastRowid);
  return walk;
}

std::unique_ptr<OrderScan> SqliteTable::scanOrder(const Order &order) {
  // SQLite gives an empty name for a database in memory or a temporary one. The scan is made from
  // a file name and not from this connection, so there is none for such a table and callers must
  // expect null.
  const char *file = sqlite3_db_filename(db_, "main");
  if (!file || !*file)
    return nullptr;
  std::string select = "SELECT " + schema_.rowid;
  std::vector<dbe_kind> kinds;
  for (int column : order) {
    select += ", " + columnName(column);
    kinds.push_back(schema_.columns.at(column).kind);
  }
  select += " FROM " + table_ + " ORDER BY " + orderSql_.orderBy(order, Direction::Forward);
  return std::make_unique<SqliteOrderScan>(file, select, kinds);
}

// The ranges do not overlap and leave out the place itself, so their counts add up. For order (a)
// and place (5, id 7) they are a = 5 with a smaller id, a < 5, and blank a where the column allows
// it.
int64_t SqliteTable::countBefore(const Order &order, const Place &place) {
  int64_t before = 0;
  for (const auto &segment : orderSql_.segmentsFrom(order, place, Direction::Backward)) {
    StatementScope scope(statement("SELECT count(*) FROM " + table_ + " WHERE " + segment.where));
    int parameter = 1;
    for (const auto &[value, kind] : segment.parameters)
      scope->bind(parameter++, value, kind);
    if (scope->step())
      before += scope->integer(0);
  }
  return before;
}

int64_t SqliteTable::count() {
  StatementScope scope(statement("SELECT count(*) FROM " + table_));
  return scope->step() ? scope->integer(0) : 0;
}

// The lock a cursor keeps while its record is edited: no write under way.
std::optional<Row> SqliteTable::lockAndRead(int64_t rowid, bool &locked) {
  // Locking comes before reading, so the row returned is the one found under the lock. An empty
  // result has two meanings that locked tells apart: lock refused, or lock held but the row is
  // gone.
  locked = lock_.acquire(rowid);
  return locked ? read(rowid) : std::nullopt;
}

std::optional<Row> SqliteTable::read(int64_t rowid) {
  if (auto renamed = renamed_.find(rowid); renamed != renamed_.end())
    rowid = renamed->second;
  return firstRow(select_ + whereRowid_, [&](SqliteStatement &s) { s.bindInteger(1, rowid); });
}

// Among several equal rows the order decides, with the identity as its last term, so the choice is
// definite.
std::optional<Row> SqliteTable::firstEqual(const Order &order, int column, const Value &value) {
  return firstRow(select_ + " WHERE " + columnName(column) + " = ? ORDER BY " +
                      orderSql_.orderBy(order, Direction::Forward) + " LIMIT 1",
                  [&](SqliteStatement &s) { s.bind(1, value, schema_.columns.at(column).kind); });
}

// Gives the first row in the order among those that reach the text. That is the nearest text only
// when the column leads the order.
std::optional<Row> SqliteTable::firstAtLeast(const Order &order, int column, const std::string &text) {
  return firstRow(select_ + " WHERE " + columnName(column) + " >= ? ORDER BY " +
                      orderSql_.orderBy(order, Direction::Forward) + " LIMIT 1",
                  [&](SqliteStatement &s) { s.bindText(1, text); });
}

std::optional<std::string> SqliteTable::smallestAtLeast(int column, const std::string &text) {
  std::string name = columnName(column);
  StatementScope scope(statement("SELECT " + name + " FROM " + table_ + " WHERE " + name + " >= ? ORDER BY " +
                                 name + " LIMIT 1"));
  scope->bindText(1, text);
  if (!scope->step())
    return std::nullopt;
  return scope->text(0);
}

// The key is the set of stored columns plus the row count. For columns a, b, c with b left out and
// two rows the text ends in (a, c) VALUES (?, ?), (?, ?).
SqliteStatement &SqliteTable::insertStatement(const std::vector<bool> &stored, size_t rows) {
  const auto key = std::make_pair(stored, rows);
  auto &slot = inserts_[key];
  if (slot)
    return *slot;
  std::string names, marks;
  for (size_t i = 0; i < schema_.columns.size(); ++i) {
    if (!stored[i])
      continue;
    names += (names.empty() ? "" : ", ") + quoteIdentifier(schema_.columns[i].name);
    marks += marks.empty() ? "?" : ", ?";
  }
  std::string sql = "INSERT INTO " + table_;
  // DEFAULT VALUES adds one row whatever the count asked for, which is why rowsAtOnce answers 1
  // for an empty set of columns.
  if (names.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    sql += " (" + names + ") VALUES (" + marks + ")";
    for (size_t row = 1; row < rows; ++row)
      sql += ", (" + marks + ")";
  }
  // A table without row ids tells the identity of the stored key.
  if (schema_.withoutRowid && rows == 1)
    sql += " RETURNING " + schema_.rowid;
  try {
    slot = std::make_unique<SqliteStatement>(db_, sql);
  } catch (...) {
    inserts_.erase(key);
    throw;
  }
  return *slot;
}

// A blank is left out just where the column has a default to take its place; in other writable
// columns it is stored as a blank.
void SqliteTable::storedColumns(const Values &values, std::vector<bool> &stored) const {
  stored.resize(schema_.columns.size());
  for (size_t i = 0; i < schema_.columns.size(); ++i) {
    const ColumnDef &column = schema_.columns[i];
    stored[i] = !column.readOnly && !(column.hasDefault && values.at(i).null);
  }
}

int SqliteTable::bind(SqliteStatement &statement, int parameter, const Values &values,
                      const std::vector<bool> &stored) const {
  for (size_t i = 0; i < schema_.columns.size(); ++i)
    if (stored[i])
      statement.bind(parameter++, values[i], schema_.columns[i].kind);
  return parameter;
}

int64_t SqliteTable::insert(const Values &values) {
  // Set before the attempt, so a failed insert also counts as a write and bulkWriter will not
  // commit this transaction early.
  wroteInTransaction_ = true;
  storedColumns(values, stored_);
  StatementScope scope(insertStatement(stored_, 1));
  bind(*scope, 1, values, stored_);
  // No row comes back when the statement has no RETURNING, which is the case for a table with row
  // ids; the connection then knows the new one.
  if (!scope->step())
    return sqlite3_last_insert_rowid(db_);
  const int64_t identity = scope->integer(0);
  while (scope->step()) {
  }
  return identity;
}

// A limit of -1 asks SQLite for the current value without changing it. With 999 marks, 20 columns
// give 49 rows, 5 columns give 199 cut to 64, and more columns than marks still give 1.
size_t SqliteTable::rowsAtOnce(const std::vector<bool> &stored) const {
  constexpr size_t kRows = 64;
  const size_t columns = std::count(stored.begin(), stored.end(), true);
  if (columns == 0)
    return 1;
  const size_t marks = static_cast<size_t>(sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
  return std::clamp<size_t>(marks / columns, 1, kRows);
}

// Parameters run on across rows: with three stored columns the second row starts at 4. The count
// must not exceed rowsAtOnce for the same columns, or the statement has too many marks.
void SqliteTable::insertRows(const std::vector<Values> &rows, size_t count, const std::vector<bool> &stored) {
  wroteInTransaction_ = true;
  StatementScope scope(insertStatement(stored, count));
  int parameter = 1;
  for (size_t row = 0; row < count; ++row)
    parameter = bind(*scope, parameter, rows[row], stored);
  while (scope->step()) {
  }
}

bool SqliteTable::inTransaction() const { return !sqlite3_get_autocommit(db_); }

bool SqliteTable::update(int64_t rowid, const Values &values, const std::vector<bool> &changed) {
  wroteInTransaction_ = true;
  // One test decides both the marks and the bindings, so they cannot drift apart. With a and c
  // changed out of a, b, c, their values are parameters 1 and 2 and the row id is 3.
  auto written = [&](size_t i) { return !schema_.columns[i].readOnly && changed.at(i); };
  std::string assignments;
  for (size_t i = 0; i < schema_.columns.size(); ++i)
    if (written(i))
      assignments += (assignments.empty() ? "" : ", ") + quoteIdentifier(schema_.columns[i].name) + " = ?";
  // A record stored again unchanged is still a write, so another program's
  // write shows as a conflict here as it would for a changed record.
  if (assignments.empty()) {
    const std::string first = quoteIdentifier(schema_.columns.front().name);
    assignments = first + " = " + first;
  }
  // Without row ids a changed key changes the identity: the new one is told
  // and the old one leads to it from now on.
  const std::string returning = schema_.withoutRowid ? " RETURNING " + schema_.rowid : "";
  StatementScope scope(statement("UPDATE " + table_ + " SET " + assignments + whereRowid_ + returning));
  int parameter = 1;
  for (size_t i = 0; i < schema_.columns.size(); ++i)
    if (written(i))
      scope->bind(parameter++, values.at(i), schema_.columns[i].kind);
  scope->bindInteger(parameter, rowid);
  // No row means either that the statement returns none or that no record matched; the change
  // count tells which.
  if (!scope->step())
    return sqlite3_changes(db_) > 0;
  const int64_t identity = scope->integer(0);
  while (scope->step()) {
  }
  if (identity != rowid)
    renamed_[rowid] = identity;
  return true;
}

bool SqliteTable::remove(int64_t rowid) {
  wroteInTransaction_ = true;
  StatementScope scope(statement("DELETE FROM " + table_ + whereRowid_));
  scope->bindInteger(1, rowid);
  scope->step();
  return sqlite3_changes(db_) > 0;
}

void SqliteTable::readAll(const Order &order, const std::function<bool(const Row &)> &visit) {
  StatementScope scope(statement(select_ + " ORDER BY " + orderSql_.orderBy(order, Direction::Forward)));
  while (scope->step())
    if (!visit(row(*scope)))
      return;
}

int64_t SqliteTable::removeAll() {
  wroteInTransaction_ = true;
  execute("DELETE FROM " + table_);
  // The identities recorded here lead to records that no longer exist.
  renamed_.clear();
  return sqlite3_changes64(db_);
}

bool SqliteTable::empty() {
  StatementScope scope(statement("SELECT 1 FROM " + table_ + " LIMIT 1"));
  return !scope->step();
}

// The journal can only be changed between transactions: the transaction,
// which has written nothing yet, ends and begins again around the change.
std::unique_ptr<BulkWriter> SqliteTable::bulkWriter(const std::optional<BulkMatch> &match) {
  // The query for an empty table stands last, so it runs just when the cheaper conditions hold.
  // Its statement is reset again before the COMMIT below.
  if (!match && !sqlite3_get_autocommit(db_) && !wroteInTransaction_ && !leftLog_ && empty()) {
    execute("COMMIT");
    leftLog_ = useRollbackJournal(db_);
    execute("BEGIN IMMEDIATE");
  }
  if (match)
    return TableDriver::bulkWriter(match);
  return std::make_unique<SqliteBulkWriter>(*this);
}

// IMMEDIATE takes the write lock at once, so a competing writer shows here and not at the first
// change.
void SqliteTable::begin() {
  execute("BEGIN IMMEDIATE");
  wroteInTransaction_ = false;
}

// If COMMIT throws, leftLog_ stays set and a following rollback brings back the log.
void SqliteTable::commit() {
  execute("COMMIT");
  leaveRollbackJournal();
}

void SqliteTable::rollback() {
  // SQLite ends a transaction by itself after some failures, such as a full disk, and a ROLLBACK
  // would then fail for want of one.
  if (!sqlite3_get_autocommit(db_))
    execute("ROLLBACK");
  leaveRollbackJournal();
}

void SqliteTable::leaveRollbackJournal() {
  if (std::exchange(leftLog_, false))
    backToWriteAheadLog(db_);
}

// The number changes when another connection commits to the file, not through this connection's
// own writes, so it has meaning just in comparison with an earlier stamp of this table.
ChangeStamp SqliteTable::changeStamp() {
  StatementScope scope(statement("PRAGMA data_version"));
  return scope->step() ? scope->integer(0) : 0;
}
