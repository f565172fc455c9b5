/*
 * Streams records into a server table by COPY, either straight or through a temporary table. The
 * constructor picks the columns and the way and starts the COPY, put() turns records into lines of
 * a buffer that send() passes on in pieces, and finish() ends the stream and, if it was staged,
 * stores the records with ordinary statements. The connection and the schema are held by reference
 * and must outlive the writer. Until finish(), the connection is taken up by the COPY.
 */
#include "drivers/postgresql/PgBulkWriter.h"

#include "EngineError.h"
#include "drivers/postgresql/PgConnection.h"
#include "drivers/postgresql/PgCopyText.h"
#include "drivers/postgresql/PgValues.h"
#include "sql/Identifier.h"

namespace {
// The stream's data goes to the server in pieces of about this size.
constexpr size_t kPiece = 1 << 16;
// pg_temp is the session's own schema, so writers in different sessions do not meet here.
constexpr const char *kStaged = "pg_temp.\"dbe$bulk\"";
constexpr const char *kNumber = "\"dbe$n\""; // a record's number in the stream
} // namespace

PgBulkWriter::PgBulkWriter(PgConnection &connection, const PgSchema &schema, std::string table,
                           std::optional<BulkMatch> match)
    : connection_(connection), schema_(schema), table_(std::move(table)), match_(std::move(match)) {
  for (size_t i = 0; i < schema_.columns.size(); ++i) {
    const ColumnDef &column = schema_.columns[i];
    // given runs parallel to the table's columns, whatever their number in the stream.
    if (column.readOnly || (match_ && !match_->given.at(i)))
      continue;
    sent_.push_back(i);
    staged_ = staged_ || column.hasDefault;
  }
  staged_ = staged_ || match_.has_value();
  if (staged_) {
    // Its columns of the table's types, domains and collations; dropped with the transaction.
    connection_.execute(std::string("DROP TABLE IF EXISTS ") + kStaged + "; CREATE TEMPORARY TABLE " +
                        kStaged + " ON COMMIT DROP AS SELECT 0::bigint AS " + kNumber + ", " + columnList() +
                        " FROM " + table_ + " WITH NO DATA");
    connection_.copyIn(std::string("COPY ") + kStaged + " (" + kNumber + ", " + columnList() +
                       ") FROM STDIN");
  } else {
    connection_.copyIn("COPY " + table_ + " (" + columnList() + ") FROM STDIN");
  }
  open_ = true;
}

PgBulkWriter::~PgBulkWriter() {
  if (open_)
    connection_.copyAbandon();
}

std::string PgBulkWriter::columnList() const {
  std::string list;
  for (size_t column : sent_)
    list += (list.empty() ? "" : ", ") + quoteIdentifier(schema_.columns[column].name);
  return list;
}

void PgBulkWriter::put(const Values &values) {
  ++records_;
  bool first = true;
  if (staged_) {
    pgCopyText::appendField(buffer_, std::to_string(records_), true);
    first = false;
  }
  // Values are indexed by the table's column, not by the place in the stream: with columns 0 and 2
  // sent, the fields are values 0 and 2.
  for (size_t column : sent_) {
    pgCopyText::appendField(buffer_, pgTextOf(values.at(column), schema_.columns[column].kind), first);
    first = false;
  }
  buffer_ += '\n';
  // Checked after a whole line, so a piece can exceed the size by part of a record but never
  // splits one.
  if (buffer_.size() >= kPiece)
    send();
}

void PgBulkWriter::send() {
  if (buffer_.empty())
    return;
  try {
    connection_.copyData(buffer_);
  } catch (...) {
    open_ = false; // the server ended the stream
    throw;
  }
  buffer_.clear();
}

BulkTotals PgBulkWriter::finish() {
  send();
  // Cleared before the end is asked for, so that the destructor does not abandon a stream whose
  // end failed.
  open_ = false;
  PgResult copied = connection_.copyEnd();
  if (!staged_)
    return {copied.affected(), 0};
  return storeStaged();
}

std::string PgBulkWriter::storedValues() {
  std::vector<std::string> defaults(schema_.columns.size());
  bool anyDefault = false;
  for (size_t column : sent_)
    anyDefault = anyDefault || schema_.columns[column].hasDefault;
  if (anyDefault) {
    // An insert that names a column stores a blank as NULL and ignores the default, so the
    // default's expression is fetched to be written into the statement.
    PgResult found = connection_.run(
        "SELECT a.attname, pg_get_expr(d.adbin, d.adrelid) FROM pg_attrdef d JOIN pg_attribute a ON "
        "a.attrelid = d.adrelid AND a.attnum = d.adnum WHERE d.adrelid = $1::oid",
        {std::to_string(schema_.oid)});
    for (int row = 0; row < found.rows(); ++row)
      for (size_t i = 0; i < schema_.columns.size(); ++i)
        if (schema_.columns[i].name == found.text(row, 0))
          defaults[i] = found.text(row, 1);
  }
  std::string list;
  for (size_t column : sent_) {
    const std::string name = "b." + quoteIdentifier(schema_.columns[column].name);
    // A default of 0 on NSklad gives coalesce(b."NSklad", 0). The expression is evaluated only for
    // blank values, so a sequence in it does not move for the others.
    list += (list.empty() ? "" : ", ") +
            (defaults[column].empty() ? name : "coalesce(" + name + ", " + defaults[column] + ")");
  }
  return list;
}

BulkTotals PgBulkWriter::storeStaged() {
  const std::string names = columnList();
  const std::string values = storedValues();
  if (!match_) {
    PgResult added = connection_.run("INSERT INTO " + table_ + " (" + names + ") SELECT " + values +
                                     " FROM " + kStaged + " b ORDER BY b." + kNumber);
    return {added.affected(), 0};
  }
  // The last record of the stream for each key, as writing them one by one would leave it.
  const std::string key = quoteIdentifier(schema_.columns.at(match_->column).name);
  // The match column must be among the sent ones, or the temporary table would not have it.
  const std::string last = std::string("(SELECT DISTINCT ON (") + key + ") * FROM " + kStaged + " ORDER BY " +
                           key + ", " + kNumber + " DESC) b";
  std::string assignments;
  for (size_t column : sent_) {
    const std::string name = quoteIdentifier(schema_.columns[column].name);
    // The plain value without its default: a blank clears the column of a matched record, and only
    // added records take defaults.
    assignments += (assignments.empty() ? "" : ", ") + name + " = b." + name;
  }
  // The update goes first. After the insert it would match the added records too and put blanks
  // over the defaults they had just taken.
  std::vector<PgResult> results = connection_.runAll(
      {{"UPDATE " + table_ + " t SET " + assignments + " FROM " + last + " WHERE t." + key + " = b." + key,
        {}},
       {"INSERT INTO " + table_ + " (" + names + ") SELECT " + values + " FROM " + last +
            " WHERE NOT EXISTS (SELECT FROM " + table_ + " t WHERE t." + key + " = b." + key +
            ") ORDER BY b." + kNumber,
        {}}});
  const int64_t added = results[1].affected();
  // Keys A, B, A with B already stored: the insert adds the last A, so 1 is added and 3 - 1 = 2 is
  // the other total, the same as writing them one by one.
  return {added, records_ - added};
}
