#pragma once
#include "data/EngineLibrary.h"

#include <functional>
#include <map>
#include <string>

// The database session: starts the engine when the first table opens, keeps
// one connection per database name, and shuts the engine down when it ends.
// The program has one, the default session named "Default" (Session()).
class TSession {
public:
  explicit TSession(std::string name);
  ~TSession(); // closes the connections and shuts the engine down
  TSession(const TSession &) = delete;
  TSession &operator=(const TSession &) = delete;

  const std::string &name() const { return name_; }
  bool active() const { return engine_ != nullptr; }

  // Where the engine library is looked for; takes effect at the next start.
  const EngineLibrarySearch &librarySearch() const { return librarySearch_; }
  void setLibrarySearch(const EngineLibrarySearch &search) { librarySearch_ = search; }

  // Starts the engine if needed (EDBEngineError 0x2108 when it cannot be
  // loaded or refuses to start; the engine's own failure, such as 0x2501
  // for an aliases file it cannot read, when it started and then failed) and returns the connection for a
  // database name: an alias, or a directory when the name has ':' or '/'.
  dbe_database *database(const std::string &databaseName);
  const dbe_api &api() const; // only while active
  dbe_engine *engine() const { return engine_; }
  // Starts the engine if needed without connecting to a database (the admin
  // command's alias settings); the same failures as database().
  void start();

  // Throws the engine's last failure as EDBEngineError (the engine failure text).
  [[noreturn]] void raiseEngineError(int code) const;
  // Calls raiseEngineError when result is not DBE_OK.
  void check(int result) const;

  // Ends the connections and the engine; the session can start again.
  void shutdown();

  // Called around the engine's start (the UI shows the hourglass).
  std::function<void(bool starting)> onEngineStarting;
  // Called when the data sets begin to wait for the engine and when they stop
  // (the UI shows the hourglass): around every engine call of theirs that may
  // wait, as a store does for another program's write and, on a server, any
  // call for the server's answer (bounded: see dbengine.h). A call made while
  // another waits counts as part of it.
  std::function<void(bool waiting)> onEngineWaiting;
  void beginWait();
  void endWait();

private:
  std::string name_;
  EngineLibrarySearch librarySearch_;
  EngineLibrary library_;
  dbe_engine *engine_ = nullptr;
  std::map<std::string, dbe_database *> databases_; // key: see connectionKey()
  int waits_ = 0;                                   // engine calls under way, one within another
};

// Tells a hook (onEngineStarting) that a step has begun
// and, however it ends, that it has ended.
class TEngineNotice {
public:
  explicit TEngineNotice(const std::function<void(bool)> &hook) : hook_(hook) {
    if (hook_)
      hook_(true);
  }
  ~TEngineNotice() {
    if (hook_)
      hook_(false);
  }
  TEngineNotice(const TEngineNotice &) = delete;
  TEngineNotice &operator=(const TEngineNotice &) = delete;

private:
  const std::function<void(bool)> &hook_;
};

// An engine call of a data set that may wait, from its start to its end
// however it ends (see onEngineWaiting).
class TEngineWait {
public:
  TEngineWait();
  ~TEngineWait();
  TEngineWait(const TEngineWait &) = delete;
  TEngineWait &operator=(const TEngineWait &) = delete;
};

// The default session, "Default"; made on first use. It ends when the
// program calls shutdownSession() after its window is gone, or at the
// latest when the process exits (it is a function-local static).
TSession &Session();
void shutdownSession();
