// The C interface of dbengine.h: a thin shim over the engine's classes. Here
// the calls on the engine, its aliases and records, and the table of every
// call; those on databases and cursors are in ApiDatabase.cpp and
// ApiCursor.cpp. Every call that can fail catches the engine's failure
// (guarded, ApiCalls.h) and leaves it in the engine's error state.
#include "ApiCalls.h"
#include "CodeTexts.h"

using namespace api;

namespace {
// Failures come in two stages. If the engine cannot be built, *out stays null and there is nothing
// to close. If only loading the aliases fails, *out holds a live engine along with the error
// result, so the caller can read the error entries from it and must still pass it to engine_close.
dbe_result engine_open(dbe_engine **out) {
  if (!out)
    return DBE_ERR_INVALID_ARGUMENT;
  *out = nullptr;
  try {
    *out = new dbe_engine{};
  } catch (...) {
    // No engine exists yet to hold an error, so the result code is all the caller gets; the catch
    // also keeps C++ exceptions from crossing the C interface.
    return DBE_ERR_INIT;
  }
  return guarded((*out)->engine, [&] { (*out)->engine.aliases().load(); });
}

// Null is allowed, as delete ignores it.
void engine_close(dbe_engine *engine) { delete engine; }

int error_code(const dbe_engine *engine) {
  return engine ? engine->engine.errorCode() : DBE_ERR_INVALID_ARGUMENT;
}

// Entries are numbered from 1: with two entries, 1 and 2 are accepted, 0 and 3 are refused, and 2
// reads entries[1]. Each out pointer may be null when that part is not wanted. A refused number is
// reported by the result alone and adds nothing to the engine's errors.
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
    // Checked inside guarded so that the failure lands in the engine's error state; a null engine
    // has no such state, hence the plain return above.
    if (!name || !target)
      invalid("Alias");
    engine->engine.setAlias(name, target);
  });
}

// Null means either an undefined name or a missing argument; neither records an error.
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

// Numbers run from 1 to alias_count in name order, and setting or removing an alias may shift
// them. The strings belong to the aliases in force, not to the caller, so copy them before
// changing any alias.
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

// The record takes its columns from the cursor, and the cursor's engine as the place where its own
// later failures are left. *out stays null on failure.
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
  // A failure is left with the engine of the record written to, even if the source came from
  // another.
  return guarded(to->engine, [&] { to->record.copyFrom(from->record); });
}

void record_clear(dbe_record *record) {
  if (record)
    record->record.clear();
}

dbe_result record_get(const dbe_record *record, int column, dbe_value *out) {
  if (!record || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  // *out is assigned only once get has returned, so a failed read leaves the caller's value as it
  // was.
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

// Never returns null: no warning is an empty string. The text is kept in the engine, so the next
// call on the same engine replaces it.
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

const dbe_api &calls() {
  // Built once, on the first call, and shared by every caller after that. The table starts zeroed,
  // so an entry that nothing fills in is a null pointer.
  static const dbe_api table = [] {
    dbe_api api{};
    api.version = DBE_API_VERSION;
    api.engine_open = engine_open;
    api.engine_close = engine_close;
    api.error_code = error_code;
    api.error_entry = error_entry;
    api.code_text = code_text;
    api.alias_set = alias_set;
    api.alias_target = alias_target;
    api.config_path = config_path;
    api.alias_remove = alias_remove;
    api.alias_count = alias_count;
    api.alias_entry = alias_entry;
    api.record_new = record_new;
    api.record_free = record_free;
    api.record_copy = record_copy;
    api.record_clear = record_clear;
    api.record_get = record_get;
    api.record_set = record_set;
    api.record_same_place = record_same_place;
    api.target_warning = target_warning;
    addDatabaseCalls(api);
    addCursorCalls(api);
    return api;
  }();
  return table;
}
} // namespace

// The version must match exactly; an older or newer one gets null rather than a table whose layout
// may differ from what the caller was built with.
extern "C" __attribute__((visibility("default"))) const dbe_api *dbe_get_api(int version) {
  return version == DBE_API_VERSION ? &calls() : nullptr;
}
