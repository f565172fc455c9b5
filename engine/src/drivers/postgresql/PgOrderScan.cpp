#include "drivers/postgresql/PgOrderScan.h"

#include "drivers/postgresql/PgConnection.h"
#include "drivers/postgresql/PgValues.h"

PgOrderScan::PgOrderScan(std::string uri, std::string select, std::vector<dbe_kind> keyKinds)
    : uri_(std::move(uri)), select_(std::move(select)), keyKinds_(std::move(keyKinds)) {}

void PgOrderScan::forEach(const std::function<bool(const Place &)> &visit) {
  PgConnection connection(uri_, false);
  // One statement reads the whole order, however long it takes: the
  // session's limit on a statement is for the user's own calls.
  connection.execute("SET statement_timeout = 0");
  Place place;
  place.key.resize(keyKinds_.size());
  connection.stream(select_, [&](const PgResult &row) {
    place.rowid = row.integer(0, 0);
    for (size_t i = 0; i < keyKinds_.size(); ++i)
      place.key[i] = pgValueOf(row, 0, static_cast<int>(i) + 1, keyKinds_[i]);
    return visit(place);
  });
}
