// A server table's bulk work: every record read by one COPY out of the
// order, removed by one statement, written by one COPY stream.
#include "drivers/postgresql/PgBulkWriter.h"
#include "drivers/postgresql/PgCopyRows.h"
#include "drivers/postgresql/PgCopyText.h"
#include "drivers/postgresql/PgTable.h"
#include "drivers/postgresql/PgValues.h"

#include "EngineError.h"

#include <charconv>

void PgTable::readAll(const Order &order, const std::function<bool(const Row &)> &visit) {
  settle();
  const std::string select = select_ + " ORDER BY " + orderSql_.orderBy(order, Direction::Forward);
  auto badLine = [&] {
    throw EngineError(DBE_ERR_DRIVER, "The server's copy of " + location_ + " has a line of other fields");
  };
  pgCopyRows(
      *connection_, "COPY (" + select + ") TO STDOUT",
      [&](const char *line, size_t size, Row &row) {
        pgCopyText::FieldReader fields(line, size);
        std::optional<std::string_view> field;
        if (!fields.next(field))
          badLine();
        row.rowid = 0;
        if (field)
          std::from_chars(field->data(), field->data() + field->size(), row.rowid);
        row.values.resize(schema_.columns.size());
        for (size_t i = 0; i < schema_.columns.size(); ++i) {
          if (!fields.next(field))
            badLine();
          if (field)
            pgSetValueOfText(row.values[i], *field, schema_.columns[i].kind);
          else
            row.values[i] = Value::blank();
        }
        if (fields.next(field))
          badLine();
      },
      visit);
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
