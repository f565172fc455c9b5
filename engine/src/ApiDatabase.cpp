// The C interface's calls on a database: its tables, transactions, checks and locks.
#include "ApiCalls.h"

using namespace api;

namespace {
// The new handle refers to the Engine inside `engine`, so the engine must stay alive until the
// database and the cursors opened from it are closed. A null name is opened as "".
dbe_result database_open(dbe_engine *engine, const char *name, dbe_database **out) {
  if (!engine || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  *out = nullptr;
  return guarded(engine->engine, [&] {
    *out = new dbe_database{engine->engine, engine->engine.openDatabase(orEmpty(name))};
  });
}

// Also destroys the Database the handle owns; null is allowed.
void database_close(dbe_database *database) { delete database; }

// Does without guarded: every failure, like a table without a path, gives null, and nothing is
// recorded in the engine. The text belongs to the database and is not the caller's to free.
const char *database_table_path(dbe_database *database, const char *table) {
  if (!database || !table)
    return nullptr;
  try {
    const std::string *path = database->database->tablePath(table);
    return path ? path->c_str() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

dbe_result database_create_table(dbe_database *database, const char *table, const char *columns) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine,
                 [&] { database->database->createTable(orEmpty(table), orEmpty(columns)); });
}

dbe_result database_create_index(dbe_database *database, const char *table, const char *index,
                                 const char *columns) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine,
                 [&] { database->database->createIndex(orEmpty(table), orEmpty(index), orEmpty(columns)); });
}

// Reads the table names anew and returns how many there are. database_table_name answers from that
// list, so this call comes first.
int database_table_count(dbe_database *database) {
  if (!database)
    return -1;
  // Stays -1 if the read throws, which tells a failure from a database with 0 tables. The result
  // of guarded is dropped, but the engine still keeps the error.
  int count = -1;
  guarded(database->engine, [&] { count = static_cast<int>(database->database->tableNames().size()); });
  return count;
}

// Numbers run from 1: after a count of 3, 1 to 3 give names, while 0 and 4 give null. The pointer
// leads into the kept list, so copy the name before counting again.
const char *database_table_name(dbe_database *database, int number) {
  if (!database)
    return nullptr;
  // The names of the last count, not read again: numbers stay those of the count.
  const auto &names = database->database->tableNamesRead();
  return number >= 1 && number <= static_cast<int>(names.size()) ? names[number - 1].c_str() : nullptr;
}

// Errors are kept in the source database's engine, whichever side failed.
dbe_result database_copy_table(dbe_database *database, const char *table, dbe_database *target) {
  if (!database || !target)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] { database->database->copyTable(orEmpty(table), *target->database); });
}

dbe_result database_check_table(dbe_database *database, const char *table) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] { database->database->checkTable(orEmpty(table)); });
}

int database_spans_tables(dbe_database *database) {
  return database && database->database->spansTables() ? 1 : 0;
}

dbe_result database_begin(dbe_database *database, int read_only) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] { database->database->begin(read_only != 0); });
}

dbe_result database_commit(dbe_database *database) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] { database->database->commit(); });
}

dbe_result database_rollback(dbe_database *database) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] { database->database->rollback(); });
}

// Restores the named tables from `backup`. `tables` may be null only when count is 0, and the list
// of names is then empty. Errors are kept in the engine of `database`, not in that of `backup`.
dbe_result database_restore(dbe_database *database, dbe_database *backup, const char *const *tables,
                            int count) {
  if (!database || !backup || count < 0 || (count > 0 && !tables))
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] {
    // The names are copied into strings before the work starts, a null entry becoming "".
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
      names.push_back(orEmpty(tables[i]));
    database->database->restoreTables(*backup->database, names);
  });
}

// The callback and its context are stored as bare pointers, so the context must stay valid until
// another callback is set or the database is closed. A null callback stores an empty WorkProgress,
// which takes the old one away.
dbe_result database_set_progress(dbe_database *database, dbe_progress_fn progress, void *context) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  database->database->setProgress(
      progress ? WorkProgress([progress, context](std::int64_t done, std::int64_t total) {
        progress(context, done, total);
      })
               : WorkProgress());
  return DBE_OK;
}

dbe_result database_check(dbe_database *database) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] { database->database->check(); });
}

const char *database_check_notes(dbe_database *database) {
  return database ? database->database->checkNotes().c_str() : "";
}

// Reads the record locks and returns their number, or -1 on failure, with the error kept in the
// engine. As with the tables, the count comes first and database_lock then gives the entries by
// number.
int database_lock_count(dbe_database *database) {
  if (!database)
    return -1;
  int count = -1;
  guarded(database->engine, [&] { count = static_cast<int>(database->database->recordLocks().size()); });
  return count;
}

// Takes numbers from 1 and reads the list through recordLocksRead. A number out of range returns
// its code directly, so the engine records nothing for it. The texts in `out` point into the
// list's entry; copy them before the locks are counted again.
dbe_result database_lock(dbe_database *database, int number, dbe_lock_info *out) {
  if (!database || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  const auto &locks = database->database->recordLocksRead();
  if (number < 1 || number > static_cast<int>(locks.size()))
    return DBE_ERR_INVALID_ARGUMENT;
  const HeldRecordLock &lock = locks[number - 1];
  *out = {lock.table.c_str(), lock.key.c_str(), lock.session.c_str(), lock.since.c_str(), lock.process};
  return DBE_OK;
}

// `*added` tells whether adoptTable changed anything; DBE_OK with 0 is a success that had nothing
// to add.
dbe_result database_adopt_table(dbe_database *database, const char *table, int *added) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] {
    const bool changed = database->database->adoptTable(orEmpty(table));
    if (added)
      *added = changed ? 1 : 0;
  });
}

// Both numbers are written only once the upgrade has succeeded, and either pointer may be null.
dbe_result database_upgrade(dbe_database *database, int *from, int *to) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] {
    const DatabaseDriver::Upgrade done = database->database->upgrade();
    if (from)
      *from = done.from;
    if (to)
      *to = done.to;
  });
}
} // namespace

namespace api {
// Like addCursorCalls, the only way to the calls above; it touches the database entries and leaves
// the rest of the table alone.
void addDatabaseCalls(dbe_api &api) {
  api.database_open = database_open;
  api.database_close = database_close;
  api.database_table_path = database_table_path;
  api.database_create_table = database_create_table;
  api.database_create_index = database_create_index;
  api.database_table_count = database_table_count;
  api.database_table_name = database_table_name;
  api.database_copy_table = database_copy_table;
  api.database_check_table = database_check_table;
  api.database_adopt_table = database_adopt_table;
  api.database_spans_tables = database_spans_tables;
  api.database_begin = database_begin;
  api.database_commit = database_commit;
  api.database_rollback = database_rollback;
  api.database_restore = database_restore;
  api.database_check = database_check;
  api.database_check_notes = database_check_notes;
  api.database_upgrade = database_upgrade;
  api.database_lock_count = database_lock_count;
  api.database_lock = database_lock;
  api.database_set_progress = database_set_progress;
}
} // namespace api
