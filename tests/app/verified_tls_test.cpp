// A firm's database server as its administrator sets it up: TLS with a
// certificate of the firm's own CA, logins by password. A refused login and
// a server that cannot be verified each have a text of their own, the same
// through the engine, the window's start-up failure box and `dbengine`, and
// neither reads as a lost server; with the right CA every connection the
// program opens is encrypted. The server is a cluster of the test's own, its
// CAs made by the test.
#include "dbengine.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestCa.h"
#include "tests/support/ThrowAwayCluster.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace {
constexpr const char *kDatabase = "sklad_tls";
constexpr const char *kClerkPassword = "clerk-password";

std::string fileText(const std::string &file, std::streamoff from = 0) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(from);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// An address of this machine that is not loopback: the way another
// workstation would reach its server. "" when it has none.
std::string networkAddress() {
  ifaddrs *all = nullptr;
  if (getifaddrs(&all) != 0)
    return "";
  std::string found;
  for (ifaddrs *each = all; each && found.empty(); each = each->ifa_next) {
    if (!each->ifa_addr || each->ifa_addr->sa_family != AF_INET || (each->ifa_flags & IFF_LOOPBACK) ||
        !(each->ifa_flags & IFF_UP))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(each->ifa_addr)->sin_addr, text, sizeof text);
    found = text;
  }
  freeifaddrs(all);
  return found;
}

// The test command's own server over TCP, which serves no TLS, with a CA
// given and sslmode=verify-full.
std::string plainServer(const std::string &caFile) {
  const char *uri = std::getenv("SKLAD_TEST_PG_URI");
  PQconninfoOption *options = uri ? PQconninfoParse(uri, nullptr) : nullptr;
  std::map<std::string, std::string> values;
  for (PQconninfoOption *option = options; option && option->keyword; ++option)
    if (option->val)
      values[option->keyword] = option->val;
  PQconninfoFree(options);
  return "postgresql://" + values["user"] + "@127.0.0.1:" + values["port"] + "/" + values["dbname"] +
         "?sslmode=verify-full&sslrootcert=" + caFile;
}

// The firm's server: TLS with a certificate of the test's CA for localhost
// and 127.0.0.1, also listening on 127.0.0.2 (a name its certificate does not
// hold) and on this machine's network address; the role clerk logs in with
// its password, the role rejected is turned away by pg_hba.conf, the role
// visitor may not log in, the role outsider may not connect to the database,
// the role certified needs a client certificate; the owner is trusted. While it lives the window's
// test database (FIRMA) is made on it, reached with the right CA.
class FirmServer {
protected:
  FirmServer() {
    missing = ThrowAwayCluster::missing();
    if (missing.empty())
      missing = TestCa::missing();
    if (!missing.empty())
      return;
    ca.emplace("Sklad test CA");
    otherCa.emplace("Another CA");
    const TestCa::Issued certificate = ca->issue("server", "DNS:localhost,IP:127.0.0.1");
    std::string addresses = "127.0.0.1,127.0.0.2";
    std::vector<std::string> hba{"host all rejected 127.0.0.0/8 reject",
                                 "host all clerk 127.0.0.0/8 scram-sha-256",
                                 "hostssl all certified 127.0.0.0/8 cert", "host all all 127.0.0.0/8 trust"};
    if (!lanAddress.empty()) {
      addresses += "," + lanAddress;
      hba.push_back("host all all " + lanAddress + "/32 trust");
    }
    // Each line of its log begins with the client's address, "[local]" for the socket the test uses.
    cluster.emplace(std::vector<std::string>{"listen_addresses = '" + addresses + "'", "log_connections = on",
                                             "log_line_prefix = '%h '"});
    cluster->serveTls(certificate.certificate, certificate.key, ca->certificate());
    cluster->allowOnly(hba);
    cluster->start();
    cluster->createDatabase(kDatabase);
    cluster->query(kDatabase, "CREATE ROLE clerk LOGIN PASSWORD '" + std::string(kClerkPassword) + "'");
    cluster->query(kDatabase, "CREATE ROLE visitor NOLOGIN");
    cluster->query(kDatabase, "CREATE ROLE outsider LOGIN");
    cluster->query(kDatabase, "CREATE ROLE certified LOGIN");
    cluster->query(kDatabase, "REVOKE CONNECT ON DATABASE " + std::string(kDatabase) + " FROM PUBLIC");
    cluster->query(kDatabase, "GRANT CONNECT ON DATABASE " + std::string(kDatabase) + " TO clerk");
    rightPasswords = passwordFile("right", kClerkPassword, 0600);
    wrongPasswords = passwordFile("wrong", "not-the-password", 0600);
    // libpq ignores a password file others may read, as a clerk's was.
    readablePasswords = passwordFile("readable", kClerkPassword, 0644);
    withoutTls = plainServer(ca->certificate());
    environment.set("SKLAD_TEST_PG_URI", uri("localhost", cluster->user()));
    environment.set("SKLAD_TEST_DRIVER", "postgresql");
    environment.set("PGPASSFILE", rightPasswords);
  }

  std::string passwordFile(const std::string &name, const std::string &password, mode_t mode) {
    const std::string file = (files / (name + ".pgpass")).string();
    std::ofstream(file) << "*:*:*:clerk:" << password << "\n";
    ::chmod(file.c_str(), mode);
    return file;
  }
  // The firm's database as a workstation's alias names it.
  std::string uri(const std::string &host, const std::string &user, const std::string &more = "") const {
    return "postgresql://" + user + "@" + host + ":" + std::to_string(cluster->port()) + "/" + kDatabase +
           "?sslmode=verify-full&sslrootcert=" + ca->certificate() + more;
  }
  std::string serverLog() const { return cluster->folder() + "/server.log"; }

  std::string missing;
  std::string lanAddress = networkAddress();
  std::optional<TestCa> ca, otherCa;
  std::optional<ThrowAwayCluster> cluster;
  TempDir files;
  std::string rightPasswords, wrongPasswords, readablePasswords;
  std::string withoutTls; // the firm's database on a server that serves no TLS
  ScopedEnvironment environment;
};

class VerifiedTls : protected FirmServer, public MainWindowFixture {
protected:
  void SetUp() override {
    if (!missing.empty())
      GTEST_SKIP() << missing;
  }

  // The program started as a clerk starts it, in a Russian locale (libpq's
  // own words are Russian there), on an alias FIRMA to the URI; it ends at
  // its first paint. Its boxes, as the box log has them.
  ProgramResult runWindow(const std::string &target, const std::string &passwords) {
    const std::string aliases = (files / "window.conf").string(), boxes = (files / "boxes.log").string();
    std::ofstream(aliases) << "FIRMA=" << target << "\n";
    std::filesystem::remove(boxes);
    ProgramResult result = runProgram({builtProgram("sklad").string()}, {{"LC_ALL", "ru_RU.UTF-8"},
                                                                         {"DBENGINE_CONFIG", aliases},
                                                                         {"PGPASSFILE", passwords},
                                                                         {"SKLAD_BOX_LOG", boxes},
                                                                         {"SKLAD_FIRST_PAINT_EXIT", "1"},
                                                                         {"SKLAD_TEST_HARNESS", "1"}});
    result.out = fileText(boxes);
    return result;
  }

  // The connections over TCP the server let in after a place of its log:
  // each line that says one was authorized for the firm's database.
  std::vector<std::string> connectionsSince(std::streamoff from) const {
    std::vector<std::string> found;
    for (const std::string &line : linesOf(fileText(serverLog(), from)))
      if (line.rfind("[local] ", 0) != 0 && line.find("connection authorized:") != std::string::npos &&
          line.find(std::string("database=") + kDatabase) != std::string::npos)
        found.push_back(line);
    return found;
  }
  std::streamoff logSize() const {
    return static_cast<std::streamoff>(std::filesystem::file_size(serverLog()));
  }
};
} // namespace

// Each refusal once, with its own text and libpq's words below it, in the
// engine's failure, in the window's one start-up failure box (exit code 1)
// and in `dbengine`'s one error line (exit status 1); none reads as a lost server.
TEST_F(VerifiedTls, ARefusedLoginAndAServerThatCannotBeVerifiedAreToldApartFromALostServer) {
  const std::string refused = "The database server refused the login";
  const std::string unverified = "The database server's certificate cannot be verified";
  std::string missingDatabase = uri("localhost", "clerk");
  missingDatabase.replace(missingDatabase.find(kDatabase), std::string(kDatabase).size(), "sklad_gone");
  struct Case {
    const char *name;
    std::string uri, passwords;
    int code;
    std::string text, words;
    std::string hint = ""; // what the engine adds of its own, in an entry after libpq's words
  } cases[] = {
      {"the right password", uri("localhost", "clerk"), rightPasswords, DBE_OK, "", ""},
      {"a wrong password", uri("localhost", "clerk"), wrongPasswords, DBE_ERR_LOGIN_REFUSED, refused,
       "password authentication failed for user \"clerk\""},
      {"no password (the file others may read is ignored)", uri("localhost", "clerk"), readablePasswords,
       DBE_ERR_LOGIN_REFUSED, refused, "no password supplied",
       "The password file " + readablePasswords + " is not used: other users may read it (chmod 600 " +
           readablePasswords + ")"},
      {"an unknown role", uri("localhost", "nobody"), rightPasswords, DBE_ERR_LOGIN_REFUSED, refused,
       "role \"nobody\" does not exist"},
      {"a role that may not log in", uri("localhost", "visitor"), rightPasswords, DBE_ERR_LOGIN_REFUSED,
       refused, "role \"visitor\" is not permitted to log in"},
      {"pg_hba.conf rejects the role", uri("localhost", "rejected"), rightPasswords, DBE_ERR_LOGIN_REFUSED,
       refused, "pg_hba.conf rejects connection for host \"127.0.0.1\", user \"rejected\""},
      {"a role without the right to connect", uri("localhost", "outsider"), rightPasswords,
       DBE_ERR_LOGIN_REFUSED, refused, "permission denied for database \"sklad_tls\""},
      {"a login that needs a client certificate", uri("localhost", "certified"), rightPasswords,
       DBE_ERR_LOGIN_REFUSED, refused, "connection requires a valid client certificate"},
      {"a database the server does not have", missingDatabase, rightPasswords, DBE_ERR_UNKNOWN_DATABASE,
       "Unknown database", "database \"sklad_gone\" does not exist"},
      {"another CA's certificate", uri("localhost", "clerk", "&sslrootcert=" + otherCa->certificate()),
       rightPasswords, DBE_ERR_CERTIFICATE, unverified, "certificate verify failed"},
      {"a certificate for another host name", uri("127.0.0.2", "clerk"), rightPasswords, DBE_ERR_CERTIFICATE,
       unverified, "does not match host name \"127.0.0.2\""},
      {"a server without TLS", withoutTls, rightPasswords, DBE_ERR_CERTIFICATE, unverified,
       "server does not support SSL, but SSL was required"},
  };
  const dbe_api &api = *dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
  ASSERT_EQ(api.engine_open(&engine), DBE_OK);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment passwords;
    passwords.set("PGPASSFILE", c.passwords);
    dbe_database *database = nullptr;
    ASSERT_EQ(api.database_open(engine, c.uri.c_str(), &database), c.code);
    if (c.code == DBE_OK) {
      api.database_close(database);
    } else {
      EXPECT_EQ(api.code_text(c.code), c.text);
      int code = 0, native = 0;
      const char *context = nullptr;
      ASSERT_EQ(api.error_entry(engine, 1, &code, &native, &context), DBE_OK);
      EXPECT_NE(std::string(context).find(c.words), std::string::npos) << context;
      const bool hinted = api.error_entry(engine, 2, &code, &native, &context) == DBE_OK;
      EXPECT_EQ(hinted ? std::string(context) : "", c.hint);
      EXPECT_NE(api.error_entry(engine, 3, &code, &native, &context), DBE_OK) << context;
    }

    const ProgramResult window = runWindow(c.uri, c.passwords);
    const ProgramResult command = runProgram({builtProgram("dbengine").string(), "tables", c.uri},
                                             {{"PGPASSFILE", c.passwords}, {"DBENGINE_CONFIG", ""}});
    if (c.code == DBE_OK) {
      EXPECT_EQ(command.status, 0) << command.err;
      // The program's tables are not there: the start-up failure says so, not the login.
      EXPECT_EQ(window.out.find(refused), std::string::npos) << window.out;
      continue;
    }
    EXPECT_EQ(window.status, 1);
    EXPECT_EQ(window.out.rfind("BOX Application Error\nException EDBEngineError in module sklad at ", 0), 0u)
        << window.out;
    EXPECT_NE(window.out.find(".\n" + c.text + "\r\n"), std::string::npos) << window.out;
    EXPECT_NE(window.out.find(c.words), std::string::npos) << window.out;
    EXPECT_NE(window.out.find(c.hint), std::string::npos) << window.out;
    EXPECT_EQ(window.out.find("BOX", 1), std::string::npos) << "one box: " << window.out;

    EXPECT_EQ(command.status, 1);
    // libpq itself may warn on standard error first (of the password file it ignores).
    const std::vector<std::string> lines = linesOf(command.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) { return line.rfind("dbengine:", 0) == 0; }),
              1)
        << command.err;
    EXPECT_EQ(lines.back().rfind("dbengine: " + c.text + ". ", 0), 0u) << command.err;
    EXPECT_NE(lines.back().find(c.words), std::string::npos) << command.err;
    EXPECT_NE(lines.back().find(c.hint), std::string::npos) << command.err;
    for (const std::string &told : {window.out, command.err})
      EXPECT_EQ(told.find(api.code_text(DBE_ERR_SERVER_LOST)), std::string::npos) << told;
  }
  api.engine_close(engine);
}

// With the CA's certificate the window's lasting connection and the short
// ones it opens while it opens, and `dbengine`'s, are all encrypted: each
// one the server let in says so in its log, and the window's is encrypted
// in pg_stat_ssl while it is open. `dbengine` finds the CA as a
// workstation keeps it, in ~/.postgresql/root.crt.
TEST_F(VerifiedTls, WithTheRightCaEveryConnectionOfTheProgramIsEncrypted) {
  db.createProducts();
  db.addProducts({"('Молоко', 1)", "('Хлеб', 2)"});
  db.createStock();
  db.addStock({"('Молоко', 'М1', 5, 10.5)", "('Хлеб', 'Батон', 3, 25.5)"});
  const std::streamoff beforeWindow = logSize();
  build();
  show();
  EXPECT_TRUE(errors.empty()) << errors.front();
  const std::string sessions = cluster->query(
      kDatabase, "SELECT count(*) || ' ' || count(*) FILTER (WHERE s.ssl AND s.version = 'TLSv1.3') FROM "
                 "pg_stat_activity a JOIN pg_stat_ssl s USING (pid) WHERE a.datname = '" +
                     std::string(kDatabase) + "' AND a.client_addr IS NOT NULL");
  EXPECT_EQ(sessions.substr(0, sessions.find(' ')), sessions.substr(sessions.find(' ') + 1)) << sessions;
  EXPECT_NE(sessions.rfind("0 ", 0), 0u) << "the window's connection is open: " << sessions;
  const std::vector<std::string> window = connectionsSince(beforeWindow);
  EXPECT_GE(window.size(), 2u) << "its lasting connection and the short ones of opening: "
                               << testing::PrintToString(window);
  for (const std::string &line : window)
    EXPECT_NE(line.find("SSL enabled (protocol=TLSv1.3"), std::string::npos) << line;

  TempDir home;
  std::filesystem::create_directories(home / ".postgresql");
  std::filesystem::copy_file(ca->certificate(), home / ".postgresql" / "root.crt");
  std::string withoutCaFile = db.target();
  const std::string caFile = "&sslrootcert=" + ca->certificate();
  withoutCaFile.erase(withoutCaFile.find(caFile), caFile.size());
  const std::streamoff beforeCommand = logSize();
  const ProgramResult exported =
      runProgram({builtProgram("dbengine").string(), "export", withoutCaFile, "NALICH.DB"},
                 {{"HOME", home.path().string()}, {"DBENGINE_CONFIG", ""}});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("Батон"), std::string::npos) << exported.out;
  const std::vector<std::string> command = connectionsSince(beforeCommand);
  EXPECT_GE(command.size(), 1u);
  for (const std::string &line : command)
    EXPECT_NE(line.find("SSL enabled (protocol=TLSv1.3"), std::string::npos) << line;
}

// `check` warns of an alias whose connection to another machine is not
// verified (here this machine's network address: TLS is used, unverified),
// and says nothing of one that asks for verify-full.
TEST_F(VerifiedTls, CheckWarnsOfAConnectionToAnotherMachineThatIsNotVerified) {
  if (lanAddress.empty())
    GTEST_SKIP() << "this machine has no network address but loopback";
  db.createProducts();
  auto check = [&](const std::string &uri) {
    return runProgram({builtProgram("dbengine").string(), "check", uri}, {{"DBENGINE_CONFIG", ""}});
  };
  const ProgramResult verified = check(db.target());
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.out.find("Warning"), std::string::npos) << verified.out;

  const std::string unverified = "postgresql://" + cluster->user() + "@" + lanAddress + ":" +
                                 std::to_string(cluster->port()) + "/" + kDatabase +
                                 "?options=" + db.target().substr(db.target().find("options=") + 8);
  const ProgramResult warned = check(unverified);
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_NE(warned.out.find("Warning: the connection to " + lanAddress +
                            " goes over the network without sslmode=verify-full (sslmode=prefer, libpq's "
                            "default): its traffic can be read or changed on the way"),
            std::string::npos)
      << warned.out;
  EXPECT_NE(warned.out.find(": ok"), std::string::npos) << warned.out;
}
