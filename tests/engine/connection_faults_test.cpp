// A server database whose connection breaks, as networks and servers break
// it: through the fault proxy, at the moment each case needs. The engine
// tells the truth about every write and goes on once the path is back.
#include "tests/engine/support/StorageFixture.h"
#include "tests/support/FaultProxy.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace {
// A TCP socket's timer as the kernel lists it: which one runs and in how many
// hundredths of a second it fires.
struct SocketTimer {
  int kind = 0; // 2: keepalive
  long hundredths = 0;
  unsigned long inode = 0;
};

std::optional<SocketTimer> socketTimerNow(int localPort, int remotePort) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream in(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (std::stoi(local.substr(local.find(':') + 1), nullptr, 16) != localPort ||
        std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16) != remotePort)
      continue;
    auto colon = timer.find(':');
    return SocketTimer{std::stoi(timer.substr(0, colon), nullptr, 16),
                       std::stol(timer.substr(colon + 1), nullptr, 16), inode};
  }
  return std::nullopt;
}

// The timer once the last segment sent is acknowledged (the retransmission
// timer runs until then), waited for a second at most.
std::optional<SocketTimer> socketTimer(int localPort, int remotePort) {
  auto timer = socketTimerNow(localPort, remotePort);
  for (int wait = 0; wait < 100 && timer && timer->kind == 1; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    timer = socketTimerNow(localPort, remotePort);
  }
  return timer;
}

// The local ports of this process's TCP connections to a port, newest last.
std::vector<int> ownConnectionsTo(int remotePort) {
  std::vector<int> ports;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || target.rfind("socket:[", 0) != 0)
      continue;
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in peer{}, self{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0 || peer.sin_family != AF_INET ||
        ntohs(peer.sin_port) != remotePort)
      continue;
    size = sizeof self;
    getsockname(fd, reinterpret_cast<sockaddr *>(&self), &size);
    ports.push_back(ntohs(self.sin_port));
  }
  return ports;
}
} // namespace

class ConnectionFaults : public StorageFixture {
protected:
  void SetUp() override {
    StorageFixture::SetUp();
    if (IsSkipped())
      return;
    if (!proxy.missing().empty())
      GTEST_SKIP() << proxy.missing();
    create("NALICH", "Naim VARCHAR(20) NOT NULL PRIMARY KEY, Kolvo SMALLINT");
  }

  // A second workstation's view of the database, through the proxy.
  dbe_database *openThroughProxy(const std::string &settings = "") {
    dbe_database *opened = nullptr;
    EXPECT_EQ(api.database_open(engine, (proxy.through(target()) + settings).c_str(), &opened), DBE_OK)
        << testing::PrintToString(contexts());
    databases_.push_back(opened);
    return opened;
  }
  dbe_cursor *openIn(dbe_database *in, const char *table) {
    dbe_cursor *cursor = nullptr;
    EXPECT_EQ(api.cursor_open(in, table, DBE_OPEN_READ_WRITE, &cursor), DBE_OK)
        << testing::PrintToString(contexts());
    cursors_.push_back(cursor);
    return cursor;
  }
  void TearDown() override {
    for (dbe_cursor *cursor : cursors_)
      api.cursor_close(cursor);
    for (dbe_database *opened : databases_)
      api.database_close(opened);
    StorageFixture::TearDown();
  }

  FaultProxy proxy;

private:
  std::vector<dbe_database *> databases_;
  std::vector<dbe_cursor *> cursors_;
};

// The engine's sessions give up on a silent peer within seconds on both
// sides of the connection (the kernel's keepalive timers show it), and a
// URI's own settings win over the engine's.
TEST_P(ConnectionFaults, BothSidesOfASessionGiveUpOnASilentPeerInSecondsUnlessTheUriSaysOtherwise) {
  struct Case {
    const char *settings;
    long clientMost, serverMost, serverLeast; // seconds before the first probe
  } cases[] = {
      {"", 4, 10, 0},
      {"&keepalives_idle=7&options=-ctcp_keepalives_idle%3D77%20-csearch_path%3D", 7, 77, 11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    std::string uri = FaultProxy::direct(target()) + c.settings;
    if (*c.settings)
      uri += server->name();
    std::vector<int> before = ownConnectionsTo(FaultProxy::serverPort());
    dbe_database *opened = nullptr;
    ASSERT_EQ(api.database_open(engine, uri.c_str(), &opened), DBE_OK) << testing::PrintToString(contexts());
    std::vector<int> after = ownConnectionsTo(FaultProxy::serverPort());
    std::erase_if(after,
                  [&](int port) { return std::find(before.begin(), before.end(), port) != before.end(); });
    ASSERT_EQ(after.size(), 1u);
    auto client = socketTimer(after[0], FaultProxy::serverPort());
    auto serverSide = socketTimer(FaultProxy::serverPort(), after[0]);
    ASSERT_TRUE(client && serverSide);
    EXPECT_EQ(client->kind, 2) << "the client's keepalive timer runs";
    EXPECT_LE(client->hundredths, c.clientMost * 100);
    EXPECT_EQ(serverSide->kind, 2) << "the server's keepalive timer runs";
    EXPECT_LE(serverSide->hundredths, c.serverMost * 100);
    EXPECT_GE(serverSide->hundredths, c.serverLeast * 100);
    api.database_close(opened);
  }
}

// A lost connection is the engine's own failure, libpq's text its one plain
// line; every call while the server cannot be reached says so alike, and the
// first one after it is back works.
TEST_P(ConnectionFaults, ALostConnectionIsTheEnginesOwnFailureWithLibpqsTextOnceAndPlain) {
  dbe_database *remote = openThroughProxy();
  dbe_cursor *stock = openIn(remote, "NALICH");
  ASSERT_EQ(proxy.ask("close"), "closed 1");
  ASSERT_EQ(proxy.ask("refuse"), "refusing");
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(api.cursor_first(stock, nullptr), DBE_ERR_SERVER_LOST);
    auto texts = contexts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string &text = texts[0];
    EXPECT_NE(text.find("server closed the connection unexpectedly"), std::string::npos) << text;
    EXPECT_EQ(text.find("server closed", text.find("server closed") + 1), std::string::npos)
        << "once: " << text;
    EXPECT_EQ(text.find_first_of("\t\n\r"), std::string::npos) << text;
    EXPECT_EQ(text.find("  "), std::string::npos) << text;
    EXPECT_EQ(text.back() == ' ', false) << text;
  }
  EXPECT_STREQ(api.code_text(DBE_ERR_SERVER_LOST), "The database server cannot be reached");
  ASSERT_EQ(proxy.ask("accept"), "accepting");
  int found = 0;
  EXPECT_EQ(api.cursor_first(stock, &found), DBE_OK) << testing::PrintToString(contexts());
  EXPECT_EQ(found, 0);
}

TEST_P(ConnectionFaults, AServerThatTakesNoMoreConnectionsSaysSo) {
  const std::string role = "busy_" + server->name();
  server->exec("CREATE ROLE " + role + " LOGIN CONNECTION LIMIT 0");
  struct DropRole {
    ServerSchema &schema;
    std::string role;
    ~DropRole() { schema.exec("DROP ROLE " + role); }
  } dropRole{*server, role};
  dbe_database *refused = nullptr;
  EXPECT_EQ(api.database_open(engine, (target() + "&user=" + role).c_str(), &refused), DBE_ERR_SERVER_BUSY);
  EXPECT_EQ(refused, nullptr);
  auto texts = contexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("too many connections"), std::string::npos) << texts[0];
  EXPECT_STREQ(api.code_text(DBE_ERR_SERVER_BUSY), "Too many connections to the database server");
}

// A path that took the statement and went quiet without TCP knowing (a
// proxy between, say): the call gives up once the server would have answered
// anything (its statement_timeout, here the URI's, and a margin), and the
// next one connects again.
TEST_P(ConnectionFaults, ACallWhoseAnswerNeverComesGivesUpOnceTheServerWouldHaveAnswered) {
  dbe_database *remote =
      openThroughProxy("&options=-cstatement_timeout%3D1000%20-csearch_path%3D" + server->name());
  dbe_cursor *stock = openIn(remote, "NALICH");
  ASSERT_EQ(proxy.ask("stall"), "stalled 1");
  EXPECT_EQ(api.cursor_last(stock, nullptr), DBE_ERR_SERVER_LOST);
  auto texts = contexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "no answer from the database server within 6 s");
  int found = 1;
  EXPECT_EQ(api.cursor_last(stock, &found), DBE_OK) << testing::PrintToString(contexts());
  EXPECT_EQ(found, 0);
}

// The answer to a post's commit lost on the way back (the server stored it)
// and the commit lost on the way there (it did not): each write is reported
// as it ended on the server, and one that failed stores once when done again.
TEST_P(ConnectionFaults, APostWhoseAnswerIsLostIsReportedAsItEndedOnTheServer) {
  struct Case {
    const char *write;
    const char *fault;
    dbe_result told;
  } cases[] = {
      {"insert", "lose-reply COMMIT", DBE_OK}, {"insert", "lose-request COMMIT", DBE_ERR_SERVER_LOST},
      {"modify", "lose-reply COMMIT", DBE_OK}, {"modify", "lose-request COMMIT", DBE_ERR_SERVER_LOST},
      {"delete", "lose-reply COMMIT", DBE_OK}, {"delete", "lose-request COMMIT", DBE_ERR_SERVER_LOST},
  };
  dbe_cursor *direct = open("NALICH");
  int faults = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.write) + ", " + c.fault);
    server->exec("DELETE FROM \"NALICH\"");
    insert(direct, {{"А", "1"}});
    dbe_cursor *stock = openIn(openThroughProxy(), "NALICH");
    dbe_record *record = newRecord(stock);
    const std::string write = c.write;
    auto post = [&] {
      if (write == "insert") {
        fill(stock, record, {"Б", "2"});
        return api.cursor_insert(stock, record);
      }
      if (write == "modify") {
        fill(stock, record, {"А", "5"});
        return api.cursor_modify(stock, record);
      }
      return api.cursor_delete(stock);
    };
    if (write == "modify") {
      ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
    }
    ASSERT_EQ(proxy.ask(c.fault), "armed");
    EXPECT_EQ(post(), c.told) << testing::PrintToString(contexts());
    EXPECT_EQ(proxy.ask("fired"), std::to_string(++faults)) << "the fault proxy took the commit";
    if (c.told != DBE_OK) {
      EXPECT_EQ(server->rows("SELECT \"Naim\", \"Kolvo\" FROM \"NALICH\""),
                (std::vector<std::vector<std::string>>{{"А", "1"}}))
          << "not stored";
      ASSERT_EQ(post(), DBE_OK) << "done again: " << testing::PrintToString(contexts());
    }
    const std::vector<std::vector<std::string>> stored =
        write == "insert"   ? std::vector<std::vector<std::string>>{{"А", "1"}, {"Б", "2"}}
        : write == "modify" ? std::vector<std::vector<std::string>>{{"А", "5"}}
                            : std::vector<std::vector<std::string>>{};
    EXPECT_EQ(server->rows("SELECT \"Naim\", \"Kolvo\" FROM \"NALICH\" ORDER BY 1"), stored) << "stored once";
    if (write != "delete") {
      EXPECT_EQ(current(stock), write == "insert" ? "Б|2" : "А|5")
          << "the cursor stands on the stored record";
    }
  }
}

// The server cannot be asked right after the answer was lost (the path
// refuses connections, or the server is back but refuses the login): the
// post fails saying that its fate is not known yet, and done again once the
// server can be asked it stores the record once, whichever way the first
// attempt ended.
TEST_P(ConnectionFaults, APostWhoseFateCannotBeAskedYetStoresOnceWhenDoneAgain) {
  const std::string role = "fate_" + server->name();
  server->exec("CREATE ROLE " + role + " LOGIN SUPERUSER");
  struct DropRole {
    ServerSchema &schema;
    std::string role;
    ~DropRole() {
      try {
        schema.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + role +
                    "'; DROP ROLE " + role);
      } catch (const std::exception &) {
        // Left for the test command's cluster to take along.
      }
    }
  } dropRole{*server, role};
  struct Case {
    const char *fault;
    bool loginRefused; // else the path refuses connections
  } cases[] = {{"lose-reply COMMIT", false},
               {"lose-request COMMIT", false},
               {"lose-reply COMMIT", true},
               {"lose-request COMMIT", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.loginRefused ? ", the login refused" : ", connections refused"));
    server->exec("DELETE FROM \"NALICH\"");
    dbe_cursor *stock = openIn(openThroughProxy("&user=" + role), "NALICH");
    dbe_record *record = newRecord(stock);
    fill(stock, record, {"Б", "2"});
    ASSERT_EQ(proxy.ask(c.fault), "armed");
    if (c.loginRefused)
      server->exec("ALTER ROLE " + role + " NOLOGIN"); // its open session goes on
    else
      ASSERT_EQ(proxy.ask("refuse"), "refusing");
    EXPECT_EQ(api.cursor_insert(stock, record), DBE_ERR_SERVER_LOST);
    auto texts = contexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("not known"), std::string::npos) << testing::PrintToString(texts);
    if (c.loginRefused) {
      EXPECT_NE(testing::PrintToString(texts).find("is not permitted to log in"), std::string::npos)
          << testing::PrintToString(texts);
      server->exec("ALTER ROLE " + role + " LOGIN");
    } else {
      ASSERT_EQ(proxy.ask("accept"), "accepting");
    }
    ASSERT_EQ(api.cursor_insert(stock, record), DBE_OK) << testing::PrintToString(contexts());
    EXPECT_EQ(server->scalar("SELECT count(*) FROM \"NALICH\""), "1");
    EXPECT_EQ(current(stock), "Б|2");
  }
}

// A break while a record is held for editing: the post takes the lock again
// in a new session (ending the old one, which may still hold it, as when only
// the workstation's side of the path went) and stores only over the record
// as it was read; the record stays free for this program's next edit.
TEST_P(ConnectionFaults, ABreakInEditStatePostsUnderTheLockTakenAgainOverTheRecordAsRead) {
  struct Case {
    const char *cut;
    bool changedMeanwhile;
    dbe_result told;
    const char *stored;
  } cases[] = {
      {"close", false, DBE_OK, "5"},
      {"orphan", false, DBE_OK, "5"},
      {"close", true, DBE_ERR_RECORD_NOT_FOUND, "7"},
      {"orphan", true, DBE_ERR_RECORD_NOT_FOUND, "7"},
  };
  dbe_cursor *direct = open("NALICH");
  insert(direct, {{"А", "1"}});
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.cut) + (c.changedMeanwhile ? ", changed meanwhile" : ""));
    server->exec("UPDATE \"NALICH\" SET \"Kolvo\" = 1");
    dbe_cursor *stock = openIn(openThroughProxy(), "NALICH");
    dbe_record *record = newRecord(stock);
    ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
    ASSERT_NE(proxy.ask(c.cut), "unknown command");
    if (c.changedMeanwhile)
      server->exec("UPDATE \"NALICH\" SET \"Kolvo\" = 7");
    fill(stock, record, {"А", "5"});
    EXPECT_EQ(api.cursor_modify(stock, record), c.told) << testing::PrintToString(contexts());
    EXPECT_EQ(server->scalar("SELECT \"Kolvo\" FROM \"NALICH\""), c.stored);
    EXPECT_EQ(api.cursor_lock(stock, record), DBE_OK) << "not locked out by its own old session";
    EXPECT_EQ(api.cursor_unlock(stock), DBE_OK);
  }
}

// A transaction of many writes (an import, a copy) broken in the middle
// stores none of them and goes on in no other session; one whose commit's
// answer is lost is reported as it ended.
TEST_P(ConnectionFaults, ATransactionBrokenInTheMiddleStoresNothingAndItsCommitTellsTheTruth) {
  struct Case {
    const char *fault;
    bool beforeCommit;
    dbe_result committed;
    const char *stored;
  } cases[] = {
      {"close", true, DBE_ERR_SERVER_LOST, "0"},
      {"lose-reply COMMIT", false, DBE_OK, "3"},
      {"lose-request COMMIT", false, DBE_ERR_SERVER_LOST, "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    server->exec("DELETE FROM \"NALICH\"");
    dbe_cursor *stock = openIn(openThroughProxy(), "NALICH");
    dbe_record *record = newRecord(stock);
    ASSERT_EQ(api.cursor_begin(stock), DBE_OK);
    for (const char *name : {"А", "Б", "В"}) {
      fill(stock, record, {name, "1"});
      ASSERT_EQ(api.cursor_insert(stock, record), DBE_OK);
    }
    if (c.beforeCommit) {
      ASSERT_EQ(proxy.ask(c.fault), "closed 1");
      fill(stock, record, {"Г", "1"});
      EXPECT_EQ(api.cursor_insert(stock, record), DBE_ERR_SERVER_LOST) << "the rest goes in no other session";
    } else {
      ASSERT_EQ(proxy.ask(c.fault), "armed");
    }
    EXPECT_EQ(api.cursor_commit(stock), c.committed) << testing::PrintToString(contexts());
    api.cursor_rollback(stock);
    EXPECT_EQ(server->scalar("SELECT count(*) FROM \"NALICH\""), c.stored);
    fill(stock, record, {"Д", "1"});
    EXPECT_EQ(api.cursor_insert(stock, record), DBE_OK) << "the next write works";
  }
}

// A post whose commit is on its way (held by the proxy) keeps no other
// program from writing the same table: the table's change counter is taken
// only by the commit, not a round trip before it; both changes are counted.
TEST_P(ConnectionFaults, APostWaitingForItsCommitKeepsNoOtherWriterOfTheTableWaiting) {
  const std::string counter = "SELECT counter FROM \"dbe$changes\" WHERE table_oid = '\"NALICH\"'::regclass";
  server->exec("INSERT INTO \"NALICH\" VALUES ('А', 1)");
  const int before = std::stoi(server->scalar(counter));
  dbe_cursor *stock = openIn(openThroughProxy(), "NALICH");
  dbe_record *record = newRecord(stock);
  fill(stock, record, {"Б", "2"});
  ASSERT_EQ(proxy.ask("hold COMMIT"), "armed");
  dbe_result posted = DBE_ERR_DRIVER;
  std::thread post([&] { posted = api.cursor_insert(stock, record); });
  for (int wait = 0; wait < 1000 && proxy.ask("fired") != "1"; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(proxy.ask("fired"), "1") << "the post's commit reached the proxy";
  EXPECT_NO_THROW(server->exec("SET lock_timeout = '2s'; INSERT INTO \"NALICH\" VALUES ('В', 3)"));
  EXPECT_EQ(proxy.ask("release"), "released 1");
  post.join();
  EXPECT_EQ(posted, DBE_OK) << testing::PrintToString(contexts());
  EXPECT_EQ(server->scalar("SELECT string_agg(\"Naim\", '' ORDER BY \"Naim\") FROM \"NALICH\""), "АБВ");
  EXPECT_EQ(std::stoi(server->scalar(counter)), before + 2);
}

// A transaction of the engine's that its program leaves idle ends on the
// server with its locks (the URI may shorten the engine's wait), and the
// program is told so.
TEST_P(ConnectionFaults, AnIdleTransactionEndsOnTheServer) {
  dbe_database *remote = openThroughProxy(
      "&options=-cidle_in_transaction_session_timeout%3D200%20-csearch_path%3D" + server->name());
  dbe_cursor *stock = openIn(remote, "NALICH");
  dbe_record *record = newRecord(stock);
  ASSERT_EQ(api.cursor_begin(stock), DBE_OK);
  fill(stock, record, {"А", "1"});
  ASSERT_EQ(api.cursor_insert(stock, record), DBE_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(api.cursor_commit(stock), DBE_ERR_SERVER_LOST) << testing::PrintToString(contexts());
  EXPECT_EQ(server->scalar("SELECT count(*) FROM \"NALICH\""), "0");
  // The table is free for others at once.
  dbe_cursor *direct = open("NALICH");
  insert(direct, {{"А", "2"}});
}

// The id of a post's transaction travels with its write, and what is read
// after the write with its commit, so that a post costs no round trip for
// its commit: the record lock held for it is released with the commit, and
// the record is checked as read in the write itself.
TEST_P(ConnectionFaults, APostCostsAtMostOneRoundTripForItsCommit) {
  dbe_cursor *stock = open("NALICH");
  insert(stock, {{"А", "1"}, {"В", "1"}}); // statements prepared, the session set up
  dbe_record *record = newRecord(stock);
  struct Case {
    const char *what;
    std::function<dbe_result()> post;
    unsigned long long trips;
  } cases[] = {
      // the write with the id, the commit with the record read back
      {"insert",
       [&] {
         fill(stock, record, {"Б", "2"});
         return api.cursor_insert(stock, record);
       },
       2},
      // the write over the record as read with the id, the commit with the unlock and the record read back
      {"modify",
       [&] {
         fill(stock, record, {"Б", "3"});
         return api.cursor_modify(stock, record);
       },
       2},
      // the delete over the record as read with the id, taking the record's lock for its
      // transaction, the commit with the record after it
      {"delete", [&] { return api.cursor_delete(stock); }, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "modify") {
      ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
    }
    unsigned long long before = dbe_postgresql_round_trips();
    ASSERT_EQ(c.post(), DBE_OK);
    EXPECT_EQ(dbe_postgresql_round_trips() - before, c.trips);
  }
}

INSTANTIATE_TEST_SUITE_P(, ConnectionFaults, ::testing::Values(std::string("postgresql")), driverName);
