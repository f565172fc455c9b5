// The C interface of dbengine.h: a thin shim over the engine's classes. Every
// call that can fail catches the engine's failure here and leaves it in the
// engine's error state.
#include "CodeTexts.h"
#include "Engine.h"
#include "dbengine.h"

#include <new>

struct dbe_engine {
  Engine engine;
  std::string warning; // the text target_warning handed out last
};

struct dbe_database {
  Engine &engine;
  std::unique_ptr<Database> database;
};

struct dbe_cursor {
  Engine &engine;
  std::unique_ptr<Cursor> cursor;
};

struct dbe_record {
  Engine &engine;
  Record record;
};

namespace {
template <class Call> dbe_result guarded(Engine &engine, Call call) {
  try {
    call();
    return DBE_OK;
  } catch (const EngineError &error) {
    engine.fail(error);
    return error.code();
  } catch (const std::bad_alloc &) {
    engine.fail(EngineError(DBE_ERR_OUT_OF_MEMORY, ""));
    return DBE_ERR_OUT_OF_MEMORY;
  } catch (const std::exception &error) {
    engine.fail(EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, 0, error.what()}}));
    return DBE_ERR_DRIVER;
  }
}

[[noreturn]] void invalid(const char *what) { throw EngineError(DBE_ERR_INVALID_ARGUMENT, what); }

const char *orEmpty(const char *text) { return text ? text : ""; }

dbe_result engine_open(dbe_engine **out) {
  if (!out)
    return DBE_ERR_INVALID_ARGUMENT;
  *out = nullptr;
  try {
    *out = new dbe_engine{};
  } catch (...) {
    return DBE_ERR_INIT;
  }
  return guarded((*out)->engine, [&] { (*out)->engine.aliases().load(); });
}

void engine_close(dbe_engine *engine) { delete engine; }

int error_code(const dbe_engine *engine) {
  return engine ? engine->engine.errorCode() : DBE_ERR_INVALID_ARGUMENT;
}

dbe_result error_entry(const dbe_engine *engine, int number, int *code, int *native_code,
                       const char **context) {
  if (!engine)
    return DBE_ERR_INVALID_ARGUMENT;
  const auto &entries = engine->engine.errorEntries();
  if (number < 1 || number > static_cast<int>(entries.size()))
    return DBE_ERR_INVALID_ARGUMENT;
  const auto &entry = entries[number - 1];
  if (code)
    *code = entry.code;
  if (native_code)
    *native_code = entry.nativeCode;
  if (context)
    *context = entry.context.c_str();
  return DBE_OK;
}

const char *code_text(int code) { return codeText(code); }

dbe_result alias_set(dbe_engine *engine, const char *name, const char *target) {
  if (!engine)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(engine->engine, [&] {
    if (!name || !target)
      invalid("Alias");
    engine->engine.setAlias(name, target);
  });
}

const char *alias_target(dbe_engine *engine, const char *name) {
  if (!engine || !name)
    return nullptr;
  const std::string *target = engine->engine.aliases().target(name);
  return target ? target->c_str() : nullptr;
}

const char *config_path(dbe_engine *engine) {
  return engine ? engine->engine.aliases().path().c_str() : nullptr;
}

dbe_result alias_remove(dbe_engine *engine, const char *name) {
  if (!engine)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(engine->engine, [&] {
    if (!name)
      invalid("Alias");
    engine->engine.aliases().remove(name);
  });
}

int alias_count(const dbe_engine *engine) {
  return engine ? static_cast<int>(engine->engine.aliases().list().size()) : 0;
}

dbe_result alias_entry(const dbe_engine *engine, int number, const char **name, const char **target,
                       const char **file) {
  if (!engine)
    return DBE_ERR_INVALID_ARGUMENT;
  const auto all = engine->engine.aliases().list();
  if (number < 1 || number > static_cast<int>(all.size()))
    return DBE_ERR_INVALID_ARGUMENT;
  const AliasConfig::Alias &alias = *all[number - 1];
  if (name)
    *name = alias.name.c_str();
  if (target)
    *target = alias.target.c_str();
  if (file)
    *file = alias.file.c_str();
  return DBE_OK;
}

dbe_result database_open(dbe_engine *engine, const char *name, dbe_database **out) {
  if (!engine || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  *out = nullptr;
  return guarded(engine->engine, [&] {
    *out = new dbe_database{engine->engine, engine->engine.openDatabase(orEmpty(name))};
  });
}

void database_close(dbe_database *database) { delete database; }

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

int database_table_count(dbe_database *database) {
  if (!database)
    return -1;
  int count = -1;
  guarded(database->engine, [&] { count = static_cast<int>(database->database->tableNames().size()); });
  return count;
}

const char *database_table_name(dbe_database *database, int number) {
  if (!database)
    return nullptr;
  // The names of the last count, not read again: numbers stay those of the count.
  const auto &names = database->database->tableNamesRead();
  return number >= 1 && number <= static_cast<int>(names.size()) ? names[number - 1].c_str() : nullptr;
}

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

dbe_result database_restore(dbe_database *database, dbe_database *backup, const char *const *tables,
                            int count) {
  if (!database || !backup || count < 0 || (count > 0 && !tables))
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
      names.push_back(orEmpty(tables[i]));
    database->database->restoreTables(*backup->database, names);
  });
}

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

int database_lock_count(dbe_database *database) {
  if (!database)
    return -1;
  int count = -1;
  guarded(database->engine, [&] { count = static_cast<int>(database->database->recordLocks().size()); });
  return count;
}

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

dbe_result database_adopt_table(dbe_database *database, const char *table, int *added) {
  if (!database)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(database->engine, [&] {
    const bool changed = database->database->adoptTable(orEmpty(table));
    if (added)
      *added = changed ? 1 : 0;
  });
}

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

dbe_result cursor_open(dbe_database *database, const char *table, dbe_open_mode mode, dbe_cursor **out) {
  if (!database || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  *out = nullptr;
  return guarded(database->engine, [&] {
    *out = new dbe_cursor{database->engine, database->database->open(orEmpty(table), mode)};
  });
}

void cursor_close(dbe_cursor *cursor) { delete cursor; }

int cursor_is_read_only(const dbe_cursor *cursor) { return cursor && cursor->cursor->readOnly() ? 1 : 0; }

int cursor_column_count(const dbe_cursor *cursor) {
  return cursor ? static_cast<int>(cursor->cursor->columns().size()) : 0;
}

dbe_result cursor_column(const dbe_cursor *cursor, int column, dbe_column_info *out) {
  if (!cursor || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const auto &columns = cursor->cursor->columns();
    if (column < 0 || column >= static_cast<int>(columns.size()))
      invalid("Column");
    const ColumnDef &def = columns[column];
    *out = {def.name.c_str(),         def.kind,      def.size,  def.required ? 1 : 0, def.readOnly ? 1 : 0,
            def.declaredType.c_str(), def.precision, def.scale, def.textExact ? 1 : 0};
  });
}

int cursor_index_count(const dbe_cursor *cursor) {
  return cursor ? static_cast<int>(cursor->cursor->indexes().size()) : 0;
}

dbe_result cursor_index(const dbe_cursor *cursor, int index, dbe_index_info *out) {
  if (!cursor || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const auto &indexes = cursor->cursor->indexes();
    if (index < 0 || index >= static_cast<int>(indexes.size()))
      invalid("Index");
    const IndexDef &def = indexes[index];
    *out = {def.name.c_str(), static_cast<int>(def.columns.size()), def.columns.data(), def.isDefault ? 1 : 0,
            def.unique ? 1 : 0};
  });
}

dbe_result cursor_set_index(dbe_cursor *cursor, const char *index) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->setIndex(index); });
}

void report(int *found, bool value) {
  if (found)
    *found = value ? 1 : 0;
}

dbe_result cursor_first(dbe_cursor *cursor, int *found) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->first()); });
}

dbe_result cursor_last(dbe_cursor *cursor, int *found) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->last()); });
}

dbe_result cursor_move(dbe_cursor *cursor, int64_t n, int64_t *moved) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    int64_t passed = cursor->cursor->move(n);
    if (moved)
      *moved = passed;
  });
}

dbe_result cursor_goto_number(dbe_cursor *cursor, int64_t number, int *found) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->gotoNumber(number)); });
}

dbe_result cursor_goto_record(dbe_cursor *cursor, const dbe_record *record, int *found) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->gotoRecord(record->record)); });
}

dbe_result cursor_locate(dbe_cursor *cursor, int column, const char *text, dbe_locate_mode mode, int *found) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->locate(column, orEmpty(text), mode)); });
}

dbe_result cursor_number(dbe_cursor *cursor, int64_t *number) {
  if (!cursor || !number)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { *number = cursor->cursor->number(); });
}

dbe_result cursor_count(dbe_cursor *cursor, int64_t *count) {
  if (!cursor || !count)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { *count = cursor->cursor->count(); });
}

dbe_result cursor_position(dbe_cursor *cursor, int64_t *number, int64_t *count) {
  if (!cursor || !number || !count)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->position(*number, *count); });
}

dbe_result cursor_read(dbe_cursor *cursor, dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->read(record->record); });
}

dbe_result cursor_fetch(dbe_cursor *cursor, int direction, int count, dbe_record **records, int *fetched) {
  if (!cursor || (count > 0 && !records) || (direction != 1 && direction != -1))
    return DBE_ERR_INVALID_ARGUMENT;
  if (fetched)
    *fetched = 0;
  return guarded(cursor->engine, [&] {
    for (int i = 0; i < count; ++i)
      if (!records[i])
        invalid("Records");
    auto rows = cursor->cursor->fetch(direction > 0 ? Direction::Forward : Direction::Backward, count);
    for (size_t i = 0; i < rows.size(); ++i)
      records[i]->record.assign(rows[i]);
    if (fetched)
      *fetched = static_cast<int>(rows.size());
  });
}

dbe_result cursor_lock(dbe_cursor *cursor, dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->lock(record->record); });
}

dbe_result cursor_unlock(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->unlock(); });
}

dbe_result cursor_modify(dbe_cursor *cursor, const dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->modify(record->record); });
}

dbe_result cursor_insert(dbe_cursor *cursor, const dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->insert(record->record); });
}

dbe_result cursor_delete(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->remove(); });
}

dbe_result cursor_begin(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->begin(); });
}

dbe_result cursor_commit(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->commit(); });
}

dbe_result cursor_rollback(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->rollback(); });
}

dbe_result cursor_read_all(dbe_cursor *cursor, int (*visit)(void *context, const dbe_record *record),
                           void *context) {
  if (!cursor || !visit)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    dbe_record record{cursor->engine, Record(cursor->cursor->columns())};
    cursor->cursor->readAll([&](const Row &row) {
      record.record.assign(row);
      return visit(context, &record) != 0;
    });
  });
}

dbe_result cursor_remove_all(dbe_cursor *cursor, int64_t *removed) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const int64_t count = cursor->cursor->removeAll();
    if (removed)
      *removed = count;
  });
}

dbe_result cursor_bulk_begin(dbe_cursor *cursor, int match_column, const int *given) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const auto &columns = cursor->cursor->columns();
    std::optional<BulkMatch> match;
    if (match_column >= 0) {
      if (match_column >= static_cast<int>(columns.size()))
        invalid("Column");
      match = BulkMatch{match_column, std::vector<bool>(columns.size(), true)};
      for (size_t i = 0; given && i < columns.size(); ++i)
        match->given[i] = given[i] != 0;
    }
    cursor->cursor->bulkBegin(std::move(match));
  });
}

dbe_result cursor_bulk_put(dbe_cursor *cursor, const dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->bulkPut(record->record); });
}

dbe_result cursor_bulk_end(dbe_cursor *cursor, int64_t *added, int64_t *updated) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const BulkTotals totals = cursor->cursor->bulkEnd();
    if (added)
      *added = totals.added;
    if (updated)
      *updated = totals.updated;
  });
}

int64_t cursor_bulk_failed(const dbe_cursor *cursor) { return cursor ? cursor->cursor->bulkFailed() : 0; }

dbe_result cursor_follow(dbe_cursor *leader, int leader_column, dbe_cursor *follower, int follower_column) {
  if (!leader || leader == follower)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(leader->engine, [&] {
    leader->cursor->follow(leader_column, follower ? follower->cursor.get() : nullptr, follower_column);
  });
}

dbe_result cursor_unlock_to_record(dbe_cursor *cursor, const dbe_record *record, int *found) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->unlockToRecord(record->record)); });
}

dbe_result cursor_lock_along(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->lockAlong(); });
}

dbe_result record_new(dbe_cursor *cursor, dbe_record **out) {
  if (!cursor || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  *out = nullptr;
  return guarded(cursor->engine, [&] {
    *out = new dbe_record{cursor->engine, Record(cursor->cursor->columns())};
  });
}

void record_free(dbe_record *record) { delete record; }

dbe_result record_copy(dbe_record *to, const dbe_record *from) {
  if (!to || !from)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(to->engine, [&] { to->record.copyFrom(from->record); });
}

void record_clear(dbe_record *record) {
  if (record)
    record->record.clear();
}

dbe_result record_get(const dbe_record *record, int column, dbe_value *out) {
  if (!record || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(record->engine, [&] { *out = record->record.get(column); });
}

dbe_result record_set(dbe_record *record, int column, const dbe_value *value) {
  if (!record || !value)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(record->engine, [&] { record->record.set(column, *value); });
}

int record_same_place(const dbe_record *a, const dbe_record *b) {
  return a && b && a->record.samePlace(b->record) ? 1 : 0;
}

const char *target_warning(dbe_engine *engine, const char *target) {
  if (!engine || !target)
    return "";
  try {
    engine->warning = engine->engine.targetWarning(target);
  } catch (const std::exception &) {
    engine->warning.clear(); // nothing known to warn of
  }
  return engine->warning.c_str();
}

const dbe_api kApi = {
    DBE_API_VERSION,
    engine_open,
    engine_close,
    error_code,
    error_entry,
    code_text,
    alias_set,
    alias_target,
    config_path,
    alias_remove,
    alias_count,
    alias_entry,
    database_open,
    database_close,
    database_table_path,
    database_create_table,
    database_create_index,
    database_table_count,
    database_table_name,
    database_copy_table,
    database_check_table,
    cursor_open,
    cursor_close,
    cursor_is_read_only,
    cursor_column_count,
    cursor_column,
    cursor_index_count,
    cursor_index,
    cursor_set_index,
    cursor_first,
    cursor_last,
    cursor_move,
    cursor_goto_number,
    cursor_goto_record,
    cursor_locate,
    cursor_number,
    cursor_count,
    cursor_read,
    cursor_fetch,
    cursor_lock,
    cursor_unlock,
    cursor_modify,
    cursor_insert,
    cursor_delete,
    cursor_begin,
    cursor_commit,
    cursor_rollback,
    record_new,
    record_free,
    record_copy,
    record_clear,
    record_get,
    record_set,
    record_same_place,
    database_adopt_table,
    database_spans_tables,
    database_begin,
    database_commit,
    database_rollback,
    database_restore,
    database_check,
    database_check_notes,
    cursor_position,
    database_upgrade,
    target_warning,
    cursor_read_all,
    cursor_remove_all,
    cursor_bulk_begin,
    cursor_bulk_put,
    cursor_bulk_end,
    cursor_bulk_failed,
    database_lock_count,
    database_lock,
    cursor_follow,
    cursor_unlock_to_record,
    cursor_lock_along,
    database_set_progress,
};
} // namespace

extern "C" __attribute__((visibility("default"))) const dbe_api *dbe_get_api(int version) {
  return version == DBE_API_VERSION ? &kApi : nullptr;
}
