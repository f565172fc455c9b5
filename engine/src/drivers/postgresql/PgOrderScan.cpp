#include "drivers/postgresql/PgOrderScan.h"

#include "drivers/postgresql/PgConnection.h"
#include "drivers/postgresql/PgTable.h"

namespace {
constexpr const char *kBatch = "FETCH 10000 FROM dbe_scan";
} // namespace

PgOrderScan::PgOrderScan(std::string uri, std::string select, std::vector<dbe_kind> keyKinds)
    : uri_(std::move(uri)), select_(std::move(select)), keyKinds_(std::move(keyKinds)) {}

void PgOrderScan::forEach(const std::function<bool(const Place &)> &visit) {
  PgConnection connection(uri_, false);
  connection.execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  connection.execute("DECLARE dbe_scan NO SCROLL CURSOR FOR " + select_);
  Place place;
  place.key.resize(keyKinds_.size());
  for (;;) {
    PgResult batch = connection.execute(kBatch);
    if (batch.rows() == 0)
      break;
    for (int row = 0; row < batch.rows(); ++row) {
      place.rowid = batch.integer(row, 0);
      for (size_t i = 0; i < keyKinds_.size(); ++i)
        place.key[i] = pgValueOf(batch, row, static_cast<int>(i) + 1, keyKinds_[i]);
      if (!visit(place))
        return;
    }
  }
}
