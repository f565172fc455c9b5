#include "drivers/sqlite/SqliteJournal.h"

#include "EngineError.h"
#include "drivers/sqlite/SqliteBusyTimeout.h"
#include "drivers/sqlite/SqliteError.h"

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

void useWriteAheadLog(sqlite3 *db) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sqliteBusyTimeoutMs());
  for (;;) {
    int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
      return;
    // The low byte of an extended code is its primary code: SQLITE_BUSY_RECOVERY, 261, gives 5,
    // SQLITE_BUSY.
    if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline)
      throwSqliteError(db, rc);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool useRollbackJournal(sqlite3 *db) {
  std::string mode;
  auto said = [](void *into, int, char **values, char **) {
    if (values[0])
      *static_cast<std::string *>(into) = values[0];
    return 0;
  };
  sqlite3_busy_timeout(db, 0);
  const int rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", said, &mode, nullptr);
  sqlite3_busy_timeout(db, sqliteBusyTimeoutMs());
  // A refused switch can still return SQLITE_OK with the old mode as its row, so the answer is
  // checked too.
  return rc == SQLITE_OK && mode == "delete";
}

void backToWriteAheadLog(sqlite3 *db) {
  try {
    useWriteAheadLog(db);
  } catch (const EngineError &) {
  }
}
