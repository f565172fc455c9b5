// The engine behind a connection pooler in transaction pooling (the real
// pgbouncer, an instance of the test's own in front of a server of the
// test's own), where a connection's transactions run in whichever server
// session is free: record locks need a session of their own, so the engine
// refuses at the first sign that its session moved, says why, and leaves no
// lock behind on the server.
#include "dbengine.h"
#include "tests/support/ThrowAwayCluster.h"
#include "tests/support/ThrowAwayPooler.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {
constexpr const char *kDatabase = "sklad_pool";

class TransactionPooling : public testing::Test {
protected:
  void SetUp() override {
    if (const std::string missing = ThrowAwayPooler::missing(); !missing.empty())
      GTEST_SKIP() << missing;
    server.emplace();
    server->start();
    server->createDatabase(kDatabase);
    ASSERT_EQ(api.engine_open(&engine), DBE_OK);
    // The table and its record made on the server directly.
    dbe_database *direct = open(server->socketUri(kDatabase));
    ASSERT_EQ(api.database_create_table(direct, "NALICH", "Naim VARCHAR(20), Kolvo SMALLINT"), DBE_OK);
    dbe_cursor *stock = nullptr;
    ASSERT_EQ(api.cursor_open(direct, "NALICH", DBE_OPEN_READ_WRITE, &stock), DBE_OK);
    dbe_record *record = nullptr;
    ASSERT_EQ(api.record_new(stock, &record), DBE_OK);
    set(record, 0, "Молоко");
    dbe_value five{};
    five.integer = 5;
    ASSERT_EQ(api.record_set(record, 1, &five), DBE_OK);
    ASSERT_EQ(api.cursor_insert(stock, record), DBE_OK);
    api.record_free(record);
    api.cursor_close(stock);
    api.database_close(direct);
  }
  // A pooler of its own for each case: a transaction pooler's server sessions
  // keep what each client left in them (prepared statements).
  void startPooler() {
    pooler.reset();
    ThrowAwayPooler::Settings settings;
    settings.mode = ThrowAwayPooler::Mode::Transaction;
    settings.poolSize = 2;
    pooler.emplace(*server, settings);
  }
  void TearDown() override {
    if (engine)
      api.engine_close(engine);
  }

  dbe_database *open(const std::string &uri) {
    dbe_database *opened = nullptr;
    EXPECT_EQ(api.database_open(engine, uri.c_str(), &opened), DBE_OK) << lastTexts();
    return opened;
  }
  void set(dbe_record *record, int column, const std::string &text) {
    dbe_value value{};
    value.text = text.c_str();
    value.length = text.size();
    ASSERT_EQ(api.record_set(record, column, &value), DBE_OK);
  }
  std::string lastTexts() {
    std::string texts;
    const char *context = nullptr;
    int code = 0, native = 0;
    for (int number = 1; api.error_entry(engine, number, &code, &native, &context) == DBE_OK; ++number)
      texts += std::string(context ? context : "") + "\n";
    return texts;
  }
  std::string onServer(const std::string &sql) { return server->query(kDatabase, sql); }
  // Advisory locks on the server once sessions that ended are gone (a minute at most).
  std::string advisoryLocksOnceSettled() {
    const std::string count = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'";
    std::string held = onServer(count);
    for (int wait = 0; wait < 600 && held != "0"; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      held = onServer(count);
    }
    return held;
  }

  const dbe_api &api = *dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
  std::optional<ThrowAwayCluster> server;
  std::optional<ThrowAwayPooler> pooler;
};

// Another client of the pooler in a transaction: it holds the server session
// the engine's connection used last (the pooler hands out the one freed last).
class OpenTransaction {
public:
  explicit OpenTransaction(const std::string &uri) : conn_(PQconnectdb(uri.c_str())) {
    PQclear(PQexec(conn_, "BEGIN"));
    PQclear(PQexec(conn_, "SELECT 1"));
  }
  ~OpenTransaction() { PQfinish(conn_); }
  void commit() { PQclear(PQexec(conn_, "COMMIT")); }

private:
  PGconn *conn_;
};
} // namespace

// The record locked in the connection's session, then the session taken by
// another client: locking and writing go on in another server session. Each
// is refused with the reason, writes nothing, and once the database is
// closed no lock of the engine's is left on the server.
TEST_F(TransactionPooling, ARefusedSessionLeavesNoLockBehind) {
  struct Case {
    const char *what;
    bool lockedBefore;
    std::function<dbe_result(dbe_cursor *, dbe_record *)> action;
  } cases[] = {
      {"the lock", false,
       [&](dbe_cursor *stock, dbe_record *record) { return api.cursor_lock(stock, record); }},
      {"the post under the lock", true,
       [&](dbe_cursor *stock, dbe_record *record) {
         set(record, 0, "Кефир");
         return api.cursor_modify(stock, record);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    startPooler();
    dbe_database *pooled = open(pooler->uri(kDatabase));
    ASSERT_NE(pooled, nullptr);
    dbe_cursor *stock = nullptr;
    ASSERT_EQ(api.cursor_open(pooled, "NALICH", DBE_OPEN_READ_WRITE, &stock), DBE_OK) << lastTexts();
    dbe_record *record = nullptr;
    ASSERT_EQ(api.record_new(stock, &record), DBE_OK);
    if (c.lockedBefore) {
      ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK) << "one client alone may not notice: " << lastTexts();
    }

    OpenTransaction other(pooler->uri(kDatabase));
    EXPECT_EQ(c.action(stock, record), DBE_ERR_SESSION_SHARED) << lastTexts();
    EXPECT_NE(lastTexts().find("session pooling"), std::string::npos) << lastTexts();
    EXPECT_EQ(onServer("SELECT string_agg(\"Naim\", ',') FROM \"NALICH\""), "Молоко") << "nothing written";
    EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_SESSION_SHARED) << "every call after it is refused too";
    other.commit();

    api.record_free(record);
    api.cursor_close(stock);
    api.database_close(pooled);
    EXPECT_EQ(advisoryLocksOnceSettled(), "0") << "no lock left behind";
  }
}
