// Sessions say whose they are: the window and the admin command, run as the
// programs they are, show in the server's list of sessions as their program
// at the workstation's host name, unless the alias's URI names the session.
// A server of the test's own, so that no other test's sessions show there.
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/ThrowAwayCluster.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {
constexpr const char *kDatabase = "sklad_names";

std::string shortHostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  const std::string host = name;
  return host.substr(0, host.find('.'));
}

// The server and, while the object lives, the test database FIRMA on it.
class OwnServer {
protected:
  OwnServer() : missing(ThrowAwayCluster::missing()) {
    if (!missing.empty())
      return;
    server = std::make_unique<ThrowAwayCluster>();
    server->start();
    server->createDatabase(kDatabase);
    environment.set("SKLAD_TEST_PG_URI", server->socketUri(kDatabase));
    environment.set("SKLAD_TEST_DRIVER", "postgresql");
  }
  std::string missing;
  std::unique_ptr<ThrowAwayCluster> server;
  ScopedEnvironment environment;
};

class SessionNames : protected OwnServer, public testing::Test {
protected:
  // The names of the program's sessions once it has one named `wanted`
  // (a minute at most), "" when it ended first.
  std::string namesWhileItRuns(QProcess &program, const std::string &wanted) {
    const std::string names = "SELECT coalesce(string_agg(DISTINCT application_name, ','), '') FROM "
                              "pg_stat_activity WHERE backend_type = 'client backend' AND pid <> "
                              "pg_backend_pid()";
    for (int wait = 0; wait < 600 && program.state() != QProcess::NotRunning; ++wait) {
      const std::string seen = server->query(kDatabase, names);
      if (seen.find(wanted) != std::string::npos)
        return seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }
  // The server ends a killed program's sessions a moment after: waited for (a minute at most).
  void waitUntilItsSessionsEnded() {
    for (int wait = 0; wait < 600 && server->query(kDatabase, "SELECT count(*) FROM pg_stat_activity WHERE "
                                                              "backend_type = 'client backend' AND pid <> "
                                                              "pg_backend_pid()") != "0";
         ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  TestDatabase db;
  TempDir dir;
};
} // namespace

TEST_F(SessionNames, TheWindowAndTheAdminCommandNameTheirProgramAndWorkstationUnlessTheUriDoes) {
  if (!missing.empty())
    GTEST_SKIP() << missing;
  db.createProducts();
  db.createStock();
  struct Case {
    const char *program;
    QStringList arguments;
    const char *uriAddition;
    std::string named;
  } cases[] = {
      {"sklad", {}, "", "sklad@" + shortHostName()},
      {"sklad", {}, "&application_name=kassa1", "kassa1"},
      {"dbengine", {"import", "FIRMA", "NALICH.DB", "-"}, "", "dbengine@" + shortHostName()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.named);
    const auto aliases = dir / "aliases.conf";
    std::ofstream(aliases) << "FIRMA=" << db.target() << c.uriAddition << "\n";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DBENGINE_CONFIG", QString::fromStdString(aliases.string()));
    QProcess program;
    program.setProcessEnvironment(environment);
    const auto path = std::filesystem::read_symlink("/proc/self/exe").parent_path() / c.program;
    program.start(QString::fromStdString(path.string()), c.arguments);
    ASSERT_TRUE(program.waitForStarted());
    program.write("Naim,Model,Kolvo,Zena\n"); // the import waits for its records
    EXPECT_EQ(namesWhileItRuns(program, c.named), c.named)
        << "every session of the program so named: " << program.readAllStandardError().toStdString();
    program.kill();
    program.waitForFinished();
    waitUntilItsSessionsEnded();
  }
}
