// A server database whose connection breaks, as networks and servers break
// it: through the fault proxy, at the moment each case needs. The engine
// tells the truth about every write and goes on once the path is back.
#include "tests/engine/support/StorageFixture.h"
#include "tests/support/FaultProxy.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <filesystem>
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

INSTANTIATE_TEST_SUITE_P(, ConnectionFaults, ::testing::Values(std::string("postgresql")), driverName);
