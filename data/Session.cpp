/*
 * Runs the engine on demand: loads its library, opens it, keeps connections by name and turns
 * failing result codes into exceptions. database() calls start() first, so a session that was shut
 * down revives at the next connection. A non-null engine_ marks the session active, and api() and
 * raiseEngineError() test it before they use the library.
 */
#include "data/Session.h"

#include "data/EngineErrorText.h"
#include "data/Exceptions.h"
#include "text/CaseFold.h"
#include "dbengine.h"

namespace {

// Alias names are matched ignoring case; a directory path is taken as it
// is, since two paths that differ in case name different directories here.
std::string connectionKey(const std::string &databaseName) {
  const bool isPath = databaseName.find_first_of(":/") != std::string::npos;
  return isPath ? databaseName : utf8::foldCase(databaseName);
}

[[noreturn]] void raiseInitFailure(int code) { throw EDBEngineError(code, {}, engineInitFailureText(code)); }

} // namespace

TSession::TSession(std::string name) : name_(std::move(name)) {}

TSession::~TSession() { shutdown(); }

void TSession::start() {
  if (active())
    return;
  const TEngineNotice starting(onEngineStarting);
  if (!library_.load(librarySearch_))
    raiseInitFailure(DBE_ERR_INIT);
  dbe_engine *engine = nullptr;
  const int result = library_.api()->engine_open(&engine);
  if (!engine) {
    library_.unload();
    raiseInitFailure(DBE_ERR_INIT);
  }
  // Set before the result is tested: raiseEngineError() reads the failure through engine_, and
  // shutdown() closes the engine only when it is set.
  engine_ = engine;
  if (result != DBE_OK) {
    // The engine holds what went wrong (an aliases file it cannot read, say):
    // that failure is reported, not the bare failure to start.
    try {
      raiseEngineError(result);
    } catch (...) {
      // The exception has already been built from the engine's error entries, so the engine that
      // held them can go.
      shutdown();
      throw;
    }
  }
}

dbe_database *TSession::database(const std::string &databaseName) {
  start();
  const std::string key = connectionKey(databaseName);
  if (auto found = databases_.find(key); found != databases_.end())
    return found->second;
  dbe_database *database = nullptr;
  // check() throws before the map is touched, so a failed open is tried anew at the next request.
  check(api().database_open(engine_, databaseName.c_str(), &database));
  databases_[key] = database;
  return database;
}

const dbe_api &TSession::api() const {
  if (!active())
    raiseInitFailure(DBE_ERR_INIT);
  return *library_.api();
}

void TSession::raiseEngineError(int code) const {
  if (!active())
    raiseInitFailure(code);
  const dbe_api &engineApi = api();
  std::vector<EDBEngineError::Entry> entries;
  for (int number = 1;; ++number) {
    EDBEngineError::Entry entry;
    const char *context = nullptr;
    if (engineApi.error_entry(engine_, number, &entry.code, &entry.nativeCode, &context) != DBE_OK)
      break;
    entry.context = context ? context : "";
    entries.push_back(std::move(entry));
  }
  auto codeText = [&engineApi](int c) {
    const char *text = engineApi.code_text(c);
    return std::string(text ? text : "");
  };
  throw EDBEngineError(code, entries, engineFailureText(code, entries, codeText));
}

void TSession::check(int result) const {
  if (result != DBE_OK)
    raiseEngineError(result);
}

void TSession::shutdown() {
  // Databases close before the engine, and the engine before the library that holds the close
  // functions is unloaded. A second call finds no engine and closes nothing.
  if (engine_) {
    for (auto &[key, database] : databases_)
      library_.api()->database_close(database);
    library_.api()->engine_close(engine_);
  }
  databases_.clear();
  engine_ = nullptr;
  library_.unload();
}

void TSession::beginWait() {
  // Only the outermost wait reaches the hook: two nested waits count 1, 2, 1, 0 and give one true
  // and one false.
  if (waits_++ == 0 && onEngineWaiting)
    onEngineWaiting(true);
}

void TSession::endWait() {
  if (--waits_ == 0 && onEngineWaiting)
    onEngineWaiting(false);
}

TEngineWait::TEngineWait() { Session().beginWait(); }

TEngineWait::~TEngineWait() { Session().endWait(); }

TSession &Session() {
  static TSession session("Default");
  return session;
}

void shutdownSession() { Session().shutdown(); }
