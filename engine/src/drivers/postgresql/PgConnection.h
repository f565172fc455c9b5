#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

// The rows of one statement, freed with the object.
class PgResult {
public:
  explicit PgResult(pg_result *result) : result_(result) {}
  ~PgResult();
  PgResult(PgResult &&other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
  PgResult(const PgResult &) = delete;
  PgResult &operator=(const PgResult &) = delete;

  int rows() const;
  bool isNull(int row, int column) const;
  std::string text(int row, int column) const;
  int64_t integer(int row, int column) const;
  int64_t affected() const; // rows an INSERT, UPDATE or DELETE touched

private:
  pg_result *result_;
};

// A parameter: a text in the server's input syntax, or NULL.
using PgParameter = std::optional<std::string>;

// One statement with its parameters, for a batch.
struct PgStatement {
  std::string sql;
  std::vector<PgParameter> parameters;
};

// The one connection of an open database, shared by its tables. Every
// statement runs in autocommit unless a table began a transaction, is
// prepared once per connection and bound with parameters only. No call waits
// without end (TCP keepalives and timeouts on both sides). A connection that
// broke, or that the server ended, is reported once as DBE_ERR_SERVER_LOST
// with libpq's text by the call that found it so, and dropped: the next call
// connects again, whatever the timing, and ends the old session on the server
// if it still lives, so that nothing it held (record locks, a transaction)
// outlives it. Record locks of a dropped connection died with its session:
// the generation tells who held them.
class PgConnection {
public:
  // DBE_ERR_SERVER_LOST (DBE_ERR_SERVER_BUSY) when the server cannot be reached (takes no more).
  // counted: its round trips are ones a user waits for (not those of a
  // connection that works on another thread).
  explicit PgConnection(std::string uri, bool counted = true);
  ~PgConnection();
  PgConnection(const PgConnection &) = delete;
  PgConnection &operator=(const PgConnection &) = delete;

  // Runs a statement; throws the engine's failure for the server's error.
  PgResult run(const std::string &sql, const std::vector<PgParameter> &parameters = {});
  // Runs statements in one round trip (libpq's pipeline mode), together in
  // one transaction unless a table's is open, and gives their results in
  // order; the first statement that fails throws, and undoes the batch.
  std::vector<PgResult> runAll(const std::vector<PgStatement> &statements);
  // Runs statements without parameters and without preparing them (set-up,
  // DDL, a cursor's FETCH); the last one's result.
  PgResult execute(const std::string &sql);

  // Counts sessions: a new value when a connection is made and when it is dropped.
  uint64_t generation() const { return generation_; }

  // A transaction its database holds over every statement of its tables
  // until it is released (begin: the statement that starts it). While it is
  // held, a broken connection is not replaced: what followed would run
  // outside the transaction; the transaction ended with the session.
  void holdTransaction(const std::string &begin);
  void releaseTransaction(bool commit);
  bool holdsTransaction() const { return held_; }
  const std::string &uri() const { return uri_; }

  // Record locks taken through this connection, so that two tables of one
  // connection (two cursors) refuse each other as two programs would.
  // key: (table, record identity); value: the holder.
  // Statements given run in the same round trip as the first try; their
  // results are given when that try took the lock (otherwise none).
  bool lockRecord(uint32_t table, int64_t id, const void *holder, const std::vector<PgStatement> &along = {},
                  std::vector<PgResult> *alongResults = nullptr);
  void unlockRecord(uint32_t table, int64_t id, const void *holder);

private:
  void connect();
  void ensureConnected();
  // Whether the connection still stands: false when libpq or the server said
  // it ended, or when what waits on its socket while no statement runs does.
  bool stands();
  void drop();
  [[noreturn]] void fail(pg_result *result);
  [[noreturn]] void lost(const std::string &libpqText);
  static void noticed(void *connection, const pg_result *notice);
  const std::string &statementName(const std::string &sql, std::vector<std::string> &toPrepare);

  pg_conn *conn_ = nullptr;
  std::string uri_;
  uint64_t generation_ = 0;
  bool counted_ = true;
  bool held_ = false;
  bool ending_ = false; // the server announced the end of the session
  // The server process of the last session and when it started: what a new
  // connection ends if it still lives (a process id alone may be another's by now).
  int backendPid_ = 0;
  std::string backendStart_;
  std::unordered_map<std::string, std::string> prepared_; // sql -> statement name
  uint64_t statementsNamed_ = 0;
  std::map<std::pair<uint32_t, int64_t>, const void *> locks_;
};
