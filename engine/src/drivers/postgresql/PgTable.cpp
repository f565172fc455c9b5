#include "drivers/postgresql/PgTable.h"

#include "EngineError.h"
#include "sql/Identifier.h"

#include <charconv>

namespace {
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
}

PgTable::~PgTable() {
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

Row PgTable::row(const PgResult &result, int number) const {
  Row row;
  row.rowid = result.integer(number, 0);
  row.values.reserve(schema_.columns.size());
  for (size_t i = 0; i < schema_.columns.size(); ++i) {
    int field = static_cast<int>(i) + 1;
    if (result.isNull(number, field)) {
      row.values.push_back(Value::blank());
      continue;
    }
    std::string text = result.text(number, field);
    dbe_kind kind = schema_.columns[i].kind;
    if (kind == DBE_KIND_BOOLEAN) {
      row.values.push_back(Value::ofInteger(text == "t" ? 1 : 0));
    } else if (kind == DBE_KIND_BLOB) {
      row.values.push_back(Value::ofText(byteaBytes(text)));
    } else if (carrierOf(kind) == Carrier::Integer) {
      row.values.push_back(Value::ofInteger(parsed<int64_t>(text)));
    } else if (carrierOf(kind) == Carrier::Number) {
      row.values.push_back(Value::ofNumber(parsed<double>(text)));
    } else {
      // The server pads a fixed-length text with spaces; the engine's value is the text itself.
      if (kind == DBE_KIND_FIXEDCHAR)
        while (!text.empty() && text.back() == ' ')
          text.pop_back();
      row.values.push_back(Value::ofText(std::move(text))); // an empty text is blank
    }
  }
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
  PgResult result = connection_->run(sql, parameters);
  if (result.rows() == 0)
    return std::nullopt;
  return row(result, 0);
}

std::optional<Row> PgTable::end(const Order &order, Direction direction) {
  return firstRow(select_ + " ORDER BY " + orderSql_.orderBy(order, direction) + " LIMIT 1", {});
}

std::vector<Row> PgTable::fetch(const Order &order, const Place &from, Direction direction, int limit) {
  std::vector<Row> out;
  for (const auto &segment : orderSql_.segmentsFrom(order, from, direction)) {
    int64_t remaining = limit - static_cast<int64_t>(out.size());
    if (remaining <= 0)
      break;
    std::vector<PgParameter> values = parameters(segment);
    values.push_back(std::to_string(remaining));
    PgResult result = connection_->run(select_ + " WHERE " + segment.where + " ORDER BY " + segment.orderBy +
                                           " LIMIT " + mark(values.size()),
                                       values);
    for (auto &row : rows(result))
      out.push_back(std::move(row));
  }
  return out;
}

Walk PgTable::walk(const Order &order, const Place &from, Direction direction, int64_t n) {
  // Only the identities of the rows passed travel; the one reached is read.
  Walk walk;
  int64_t last = 0;
  for (const auto &segment : orderSql_.segmentsFrom(order, from, direction)) {
    int64_t remaining = n - walk.passed;
    if (remaining <= 0)
      break;
    std::vector<PgParameter> values = parameters(segment);
    values.push_back(std::to_string(remaining));
    PgResult result =
        connection_->run("SELECT " + orderSql_.dialect().identity + " FROM " + table_ + " WHERE " +
                             segment.where + " ORDER BY " + segment.orderBy + " LIMIT " + mark(values.size()),
                         values);
    if (result.rows() > 0) {
      walk.passed += result.rows();
      last = result.integer(result.rows() - 1, 0);
    }
  }
  if (walk.passed > 0)
    walk.reached = read(last);
  return walk;
}

int64_t PgTable::countBefore(const Order &order, const Place &place) {
  int64_t before = 0;
  for (const auto &segment : orderSql_.segmentsFrom(order, place, Direction::Backward))
    before +=
        connection_->run("SELECT count(*) FROM " + table_ + " WHERE " + segment.where, parameters(segment))
            .integer(0, 0);
  return before;
}

int64_t PgTable::count() { return connection_->run("SELECT count(*) FROM " + table_).integer(0, 0); }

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
  PgResult result = connection_->run("SELECT " + columnName(column) + " FROM " + table_ + " WHERE " +
                                         orderSql_.compared(column) + " >= $1 ORDER BY " +
                                         orderSql_.orderBy(Order{column}, Direction::Forward) + " LIMIT 1",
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
  if (connection_->inTransaction())
    return connection_->run(sql, bound).integer(0, 0);
  int64_t rowid = 0;
  if (storedBefore(Write::Insert, rowid))
    return rowid;
  return writeAlone(Write::Insert, 0, {sql, bound}).integer(0, 0);
}

bool PgTable::update(int64_t rowid, const Values &values, const std::vector<bool> &changed) {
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
  if (assignments.empty())
    return read(rowid).has_value();
  bound.push_back(std::to_string(rowid));
  PgStatement write{"UPDATE " + table_ + " SET " + assignments + " WHERE " + orderSql_.dialect().identity +
                        " = " + mark(bound.size()),
                    bound};
  if (connection_->inTransaction())
    return connection_->run(write.sql, write.parameters).affected() > 0;
  int64_t stored = rowid;
  return storedBefore(Write::Update, stored) || writeAlone(Write::Update, rowid, write).affected() > 0;
}

bool PgTable::remove(int64_t rowid) {
  PgStatement write{"DELETE FROM " + table_ + " WHERE " + orderSql_.dialect().identity + " = $1",
                    {std::to_string(rowid)}};
  if (connection_->inTransaction())
    return connection_->run(write.sql, write.parameters).affected() > 0;
  int64_t removed = rowid;
  return storedBefore(Write::Remove, removed) || writeAlone(Write::Remove, rowid, write).affected() > 0;
}

PgResult PgTable::writeAlone(Write kind, int64_t rowid, const PgStatement &write) {
  bool underLock = kind != Write::Insert && locked_ == rowid;
  uint64_t lockSession = lockGeneration_;
  PgResult result = std::move(connection_->begin({write}).front());
  if (underLock && connection_->generation() != lockSession) {
    // The lock ended with its session while the record was checked: this
    // session holds none, and another program may have it by now.
    connection_->rollback();
    throw EngineError(DBE_ERR_SERVER_LOST, kLockLost);
  }
  if (kind == Write::Insert)
    rowid = result.integer(0, 0);
  std::string transaction = connection_->transactionId();
  try {
    connection_->commit();
  } catch (const EngineError &) {
    if (connection_->unsettled() == transaction)
      unsettled_ = UnsettledWrite{transaction, kind, rowid};
    throw;
  }
  return result;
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
  if (connection_->holdsTransaction())
    return; // the database's transaction holds every write of its tables
  connection_->begin();
  inTransaction_ = true;
}

void PgTable::commit() {
  if (connection_->holdsTransaction())
    return;
  inTransaction_ = false;
  connection_->commit();
}

void PgTable::rollback() {
  if (!inTransaction_)
    return;
  inTransaction_ = false;
  connection_->rollback();
}

ChangeStamp PgTable::changeStamp() {
  if (!schema_.countsChanges)
    return std::nullopt;
  PgResult result = connection_->run("SELECT counter FROM " + quoteIdentifier(schema_.schema) + "." +
                                         quoteIdentifier(kChangesTable) + " WHERE table_oid = $1::oid",
                                     {std::to_string(schema_.oid)});
  return result.rows() ? result.integer(0, 0) : 0;
}

bool PgTable::holdsRecordLock(int64_t rowid) {
  return locked_ == rowid && connection_->probe() && lockGeneration_ == connection_->generation();
}

bool PgTable::lockRecord(int64_t rowid) {
  if (holdsRecordLock(rowid))
    return true;
  unlockRecord();
  if (!connection_->lockRecord(schema_.oid, rowid, this))
    return false;
  locked_ = rowid;
  lockGeneration_ = connection_->generation();
  return true;
}

void PgTable::unlockRecord() {
  if (!locked_)
    return;
  if (lockGeneration_ == connection_->generation())
    connection_->unlockRecord(schema_.oid, *locked_, this);
  locked_.reset();
}
