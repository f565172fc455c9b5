#pragma once
// What the C interface's calls share: the handles behind its opaque types
// and the guard that turns the engine's failures into its results.
#include "Engine.h"
#include "dbengine.h"

#include <memory>
#include <new>
#include <string>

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

namespace api {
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

[[noreturn]] inline void invalid(const char *what) { throw EngineError(DBE_ERR_INVALID_ARGUMENT, what); }

inline const char *orEmpty(const char *text) { return text ? text : ""; }

// Each group of calls fills its entries of the table.
void addDatabaseCalls(dbe_api &api);
void addCursorCalls(dbe_api &api);
} // namespace api
