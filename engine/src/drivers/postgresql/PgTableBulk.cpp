// A server table's bulk work: every record read by one COPY out of the
// order, removed by one statement, written by one COPY stream.
#include "drivers/postgresql/PgBulkWriter.h"
#include "drivers/postgresql/PgCopyText.h"
#include "drivers/postgresql/PgTable.h"
#include "drivers/postgresql/PgValues.h"

#include "EngineError.h"

#include <charconv>

void PgTable::readAll(const Order &order, const std::function<bool(const Row &)> &visit) {
  settle();
  const std::string select = select_ + " ORDER BY " + orderSql_.orderBy(order, Direction::Forward);
  std::vector<std::optional<std::string>> fields;
  Row row;
  connection_->copyOut("COPY (" + select + ") TO STDOUT", [&](const char *line, size_t size) {
    pgCopyText::splitLine(line, size, fields);
    if (fields.size() != schema_.columns.size() + 1)
      throw EngineError(DBE_ERR_DRIVER, "The server's copy of " + location_ + " has a line of other fields");
    const std::string &identity = fields[0].value_or("0");
    std::from_chars(identity.data(), identity.data() + identity.size(), row.rowid);
    row.values.clear();
    for (size_t i = 0; i < schema_.columns.size(); ++i)
      row.values.push_back(fields[i + 1] ? pgValueOfText(std::move(*fields[i + 1]), schema_.columns[i].kind)
                                         : Value::blank());
    return visit(row);
  });
}

int64_t PgTable::removeAll() { return runOne("DELETE FROM " + table_, {}, 1).affected(); }

std::unique_ptr<BulkWriter> PgTable::bulkWriter(const std::optional<BulkMatch> &match) {
  settle();
  if (!connection_->inTransaction())
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "A stream of records is written inside a transaction");
  // What it writes counts as the transaction's change, by the trigger; this
  // table's own count of it is no longer known.
  ++epoch_;
  counterFresh_ = false;
  connection_->countTableWrite();
  return std::make_unique<PgBulkWriter>(*connection_, schema_, table_, match);
}
