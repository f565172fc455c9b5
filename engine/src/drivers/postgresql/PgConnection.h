#pragma once
#include <cstdint>
#include <functional>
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
  PgResult &operator=(PgResult &&other) noexcept {
    std::swap(result_, other.result_); // the other frees what this held
    return *this;
  }
  PgResult(const PgResult &) = delete;
  PgResult &operator=(const PgResult &) = delete;

  int rows() const;
  bool isNull(int row, int column) const;
  std::string text(int row, int column) const;
  int64_t integer(int row, int column) const;
  int64_t affected() const;    // rows an INSERT, UPDATE or DELETE touched
  std::string command() const; // the command's tag, "COMMIT" or "ROLLBACK" for a commit
  pg_result *release() { return std::exchange(result_, nullptr); }

private:
  pg_result *result_;
};

// A parameter: a text in the server's input syntax, or NULL.
using PgParameter = std::optional<std::string>;

// One statement with its parameters, for a batch.
struct PgStatement {
  std::string sql;
  std::vector<PgParameter> parameters;
  bool prepared = true; // false: its text travels each time (a COMMIT, which no plan speeds)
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
//
// A connection pooler between is a server to it: a session is found by the
// advisory lock of a token of its own, whose holder in pg_locks is the real
// server process (the process id libpq reports through a pooler is made up).
// Record locks need the session to be the connection's alone: one whose
// transactions run in other server sessions (a pooler in transaction
// pooling) is refused at the first sign, DBE_ERR_SESSION_SHARED, for good,
// and what it left in the session it began in is released.
class PgConnection {
public:
  // The engine's failure of a connection the server would not take (see
  // connectFailure): DBE_ERR_SERVER_LOST, _SERVER_BUSY, _LOGIN_REFUSED,
  // _CERTIFICATE or _UNKNOWN_DATABASE; the same from any call that connects again.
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
  // Statements of a table that travel along with the next round trip of
  // runAll outside a transaction, as a group of their own whose failure
  // fails nothing else. take gets their results, or none when they failed
  // or a round trip went without them (which drops them). One rider an
  // owner: a new one replaces the old.
  struct Rider {
    const void *owner = nullptr;
    std::vector<PgStatement> statements;
    std::function<void(std::vector<PgResult> *results)> take;
    // A record lock's first try leads the statements (lockRecordAlong).
    std::optional<std::pair<uint32_t, int64_t>> lock;
  };
  // While set, a record lock riding along is taken only where the condition
  // holds: its SQL, its parameters appended to the ones given.
  using LockCondition = std::function<std::string(std::vector<PgParameter> &parameters)>;
  void lockAlongOnlyIf(LockCondition condition) { lockCondition_ = std::move(condition); }
  void ride(Rider rider);
  void dropRider(const void *owner);
  // This connection's round trips so far: what was read along with one is
  // current until the next.
  uint64_t roundTrips() const { return roundTrips_; }
  // Writes sent by the connection's tables so far: a change counter that a
  // table read before another table's write no longer tells what it holds.
  uint64_t tableWrites() const { return tableWrites_; }
  void countTableWrite() { ++tableWrites_; }
  // Runs statements without parameters and without preparing them (set-up,
  // DDL); the last one's result.
  PgResult execute(const std::string &sql);
  // Runs one statement without parameters whose rows come one at a time as
  // the server sends them: all of them in one round trip, at the pace the
  // network carries them, never all in memory. visit returns false to stop,
  // which gives up the rest of the answer with the session.
  void stream(const std::string &sql, const std::function<bool(const PgResult &row)> &visit);

  // COPY streams through the connection, bounded and lost as every
  // statement is (PgCopyIn.cpp, PgCopyOut.cpp), but for the session's
  // statement timeout: a stream takes as long as its records take to travel.
  // copyIn starts a COPY ... FROM STDIN, copyData sends lines of its data, copyEnd ends it
  // and gives the server's answer, copyAbandon gives it up (never throws).
  // A failure the server says is about a line of the data is thrown as a
  // BulkRecordError naming it. copyOut runs a COPY ... TO STDOUT and gives
  // each line, without its newline, to visit until it returns false, which
  // gives up the rest of the answer with the session.
  void copyIn(const std::string &sql);
  void copyData(const std::string &data);
  PgResult copyEnd();
  void copyAbandon();
  void copyOut(const std::string &sql, const std::function<bool(const char *line, size_t size)> &visit);

  // A transaction whose fate is found out when the answer to its commit is
  // lost: begin reads its id, with the statements given, in one round trip,
  // and gives their results; a call in it after its session ended fails
  // DBE_ERR_SERVER_LOST and never goes on in another. commit: when its answer
  // is lost, asks on a new connection whether the transaction was stored;
  // returns when it was, throws DBE_ERR_SERVER_LOST when it was not, and when
  // the server cannot be asked (the transaction is then unsettled()).
  // rollback never connects again: a lost session took its transaction along.
  std::vector<PgResult> begin(const std::vector<PgStatement> &statements = {},
                              const std::string &beginStatement = "BEGIN");
  // afterwards: statements run in the same round trip after the commit,
  // whatever becomes of it; their results, when the commit's answer came and
  // they all succeeded, in afterwardsResults. last: a statement without
  // parameters run in the transaction as its last, in the same round trip
  // before the commit; its result when the commit's answer came.
  std::optional<PgResult> commit(const std::vector<PgStatement> &afterwards = {},
                                 const std::string &last = "",
                                 std::vector<PgResult> *afterwardsResults = nullptr);
  void rollback();
  bool inTransaction() const { return transaction_.has_value(); }
  // The id of the open transaction, or of the last one begun.
  const std::string &transactionId() const { return transactionId_; }
  // The last transaction whose fate could not be found out.
  const std::optional<std::string> &unsettled() const { return unsettled_; }
  // Whether a transaction was stored, asked on a new connection when the
  // old one is gone; DBE_ERR_SERVER_LOST while the server cannot be asked.
  bool stored(const std::string &transactionId);
  // Whether the connection still stands; a broken one is dropped (the
  // generation changes), so that the next call connects again.
  bool probe();

  // Counts sessions: a new value when a connection is made and when it is dropped.
  uint64_t generation() const { return generation_; }

  // A transaction its database holds over every statement of its tables
  // until it is released: one of the transactions above, or, read-only, one
  // snapshot of the whole database (REPEATABLE READ) that a lost session
  // ends the same way.
  void holdTransaction(bool readOnly);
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
  // lockRecord's first try, with along, sent with the next round trip of
  // another table as the rider of owner: then gets along's results when it
  // took the lock. Nothing is sent for a lock this connection holds.
  void lockRecordAlong(uint32_t table, int64_t id, const void *holder, const void *owner,
                       std::vector<PgStatement> along,
                       std::function<void(std::vector<PgResult> *alongResults)> then);
  // Whether another holder of this connection holds a record's lock (the
  // server would not refuse it to this session).
  bool heldByAnother(uint32_t table, int64_t id, const void *holder) const;
  // The parameters that name a record's lock in a statement.
  static std::vector<PgParameter> lockKey(uint32_t table, int64_t id);
  // The statement that releases a record lock of a holder, to run along with
  // another (a commit); the lock counts as released. None when it holds none.
  std::optional<PgStatement> releasing(uint32_t table, int64_t id, const void *holder);
  // A riding lock's first try, under the condition set now (lockAlongOnlyIf).
  PgStatement lockAlongStatement(uint32_t table, int64_t id) const;

private:
  void connect();
  void ensureConnected();
  // Whether the connection still stands: false when libpq or the server said
  // it ended, or when what waits on its socket while no statement runs does.
  bool stands();
  void drop();
  [[noreturn]] void fail(pg_result *result);
  [[noreturn]] void lost(const std::string &libpqText);
  void rollbackOnServer();
  // Waits for the next answer of the server no longer than the server takes
  // to answer anything; DBE_ERR_SERVER_LOST after that.
  void awaitAnswer();
  // Waits until the socket can be read, no longer than any answer may take;
  // DBE_ERR_SERVER_LOST after that.
  void awaitSocket();
  pg_result *nextResult();
  // What the server answered to one group of statements of a pipeline: the
  // results in order up to the group's first failure, which skipped the rest
  // of the group (fewer without a failure: the connection broke).
  struct GroupAnswer {
    std::vector<PgResult> results;
    std::optional<PgResult> failed;
  };
  // Sends groups of statements in one round trip, each ending at a point of
  // synchronisation, so that a failure skips no more than the rest of its
  // group, and reads every answer. The statements it prepares are added to
  // toPrepare; no answers when sending failed.
  std::vector<GroupAnswer> pipeline(const std::vector<const std::vector<PgStatement> *> &groups,
                                    std::vector<std::string> &toPrepare);
  void forgetPrepared(const std::vector<std::string> &toPrepare);
  // Counts a round trip; the riders it did not take are dropped.
  void countRoundTrip();
  // The riders that the next round trip takes, and what it answered them.
  std::vector<Rider> takeRiders();
  // true when a rider's group failed.
  bool answerRiders(std::vector<Rider> &riders, std::vector<GroupAnswer> &answers);
  // The failure of a COPY: the server's, about the line its context names
  // when it names one.
  [[noreturn]] void failCopy(pg_result *result);
  // Sends a COPY, with no statement timeout for the rest of its transaction
  // (a stream takes as long as its data), and gives the server's first
  // answer to the COPY itself.
  pg_result *startCopy(const std::string &sql);
  // Reads the rest of an answer to its end: its first failure, none when nothing failed.
  pg_result *restOfAnswerFailure();
  // PQexec with that bound: sends statements and gives the last answer.
  pg_result *exec(const std::string &sql);
  // How long ending a session waits for it to end, and with it the locks and
  // the transaction it held.
  static constexpr const char *kSessionEndWaitMs = "2000";
  struct ServerSession {
    uint64_t token = 0; // of the session's own advisory lock; 0 for none
    int pid = 0;        // the server's process, as the server tells it
  };
  // The statement that ends a session of this program's if it still lives; "" for none.
  std::string endingOf(const ServerSession &session) const;
  // The condition on pg_locks that holds for the lock of a session's token.
  static std::string tokenLock(const ServerSession &session);
  // What a failed statement shows of a shared session; "" when nothing.
  static std::string sharingSign(const pg_result *result);
  // Refuses the connection for good, its server session found shared
  // (sign: what showed it), once what it left there is released.
  [[noreturn]] void refuseShared(const std::string &sign);
  // Releases the record locks and the token of this connection's session
  // where it runs the statement, else ends that session once no client uses
  // it. Never throws.
  void releaseLeftBehind();
  // Releases a record lock that a failed round trip may have taken (see lockRecord).
  void releaseIfTaken(uint32_t table, int64_t id);
  static void noticed(void *connection, const pg_result *notice);
  const std::string &statementName(const std::string &sql, std::vector<std::string> &toPrepare);

  pg_conn *conn_ = nullptr;
  std::string uri_;
  uint64_t generation_ = 0;
  bool counted_ = true;
  bool held_ = false;
  bool heldReadOnly_ = false; // one snapshot, which nothing writes
  bool ending_ = false;       // the server announced the end of the session
  bool pooled_ = false;       // libpq reports another process than the server's: something is between
  bool shared_ = false;       // the server session was found shared: every call is refused
  bool leftBehind_ = false;   // what it left in its first session may still be held there
  int answerWaitMs_ = 0;      // how long the next answer of the server may take
  // The session of the connection (or of the last one), ended by the next
  // connection if it still lives, and the one before it.
  ServerSession session_, endedSession_;
  struct Transaction {
    std::string id;
    uint64_t generation = 0; // of the session it runs in
  };
  std::optional<Transaction> transaction_;
  std::string transactionId_;
  std::optional<std::string> unsettled_;
  std::unordered_map<std::string, std::string> prepared_; // sql -> statement name
  uint64_t statementsNamed_ = 0;
  std::map<std::pair<uint32_t, int64_t>, const void *> locks_;
  std::vector<Rider> riders_;
  LockCondition lockCondition_;
  uint64_t roundTrips_ = 0;
  uint64_t tableWrites_ = 0;
};
