/*
 * Runs the given select on a connection opened for this one scan and hands each row to the
 * visitor, until the rows end or the visitor returns false.
 */
#include "drivers/sqlite/SqliteOrderScan.h"
#include "drivers/sqlite/SqliteShmVfs.h"

#include "drivers/sqlite/SqliteError.h"
#include "drivers/sqlite/SqliteRowIdentity.h"
#include "drivers/sqlite/SqliteBusyTimeout.h"
#include "drivers/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <memory>

namespace {
// A scan reads each page once: a small page cache keeps its memory small.
constexpr const char *kScanCache = "PRAGMA cache_size=-256";

struct CloseConnection {
  void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
} // namespace

SqliteOrderScan::SqliteOrderScan(std::string file, std::string select, std::vector<dbe_kind> keyKinds)
    : file_(std::move(file)), select_(std::move(select)), keyKinds_(std::move(keyKinds)) {}

void SqliteOrderScan::forEach(const std::function<bool(const Place &)> &visit) {
  sqlite3 *opened = nullptr;
  int rc =
      sqlite3_open_v2(file_.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, allocatedShmVfs());
  // Ownership is taken before rc is checked, because SQLite usually hands back a connection even
  // when opening fails; it must stay open while its message is read, and be closed afterwards.
  std::unique_ptr<sqlite3, CloseConnection> db(opened);
  if (rc != SQLITE_OK)
    throwSqliteError(opened, rc);
  sqlite3_busy_timeout(opened, sqliteBusyTimeoutMs());
  sqlite3_exec(opened, kScanCache, nullptr, nullptr, nullptr);
  // Functions belong to one connection, so this must precede preparing a select that may call
  // row_identity.
  registerRowIdentity(opened);
  SqliteStatement statement(opened, select_);
  // One Place is refilled for every row, so a visitor that keeps it must copy it.
  Place place;
  place.key.resize(keyKinds_.size());
  while (statement.step()) {
    place.rowid = statement.integer(0);
    for (size_t i = 0; i < keyKinds_.size(); ++i)
      place.key[i] = statement.value(static_cast<int>(i) + 1, keyKinds_[i]);
    if (!visit(place))
      break;
  }
}
