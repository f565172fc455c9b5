// The window behind a connection pooler, the real pgbouncer run by the test
// next to the server of a partition lab: in session pooling the window works
// as connected directly, also across a cut of the workstation's link to the
// pooler; in transaction pooling, where one connection's transactions run in
// any server session, it is refused with a text that says why, and no lock
// is left behind on the server.
#include "tests/app/support/CollectedBoxes.h"
#include "tests/support/PartitionLab.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrowAwayPooler.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace {
using Rows = std::vector<std::vector<std::string>>;

// For the record, never asserted.
std::chrono::duration<double> timed(const std::function<void()> &action) {
  const auto begun = std::chrono::steady_clock::now();
  action();
  return std::chrono::steady_clock::now() - begun;
}

// The lab and its pooler; while the object lives, the test database (FIRMA)
// is made on the lab's server.
class PooledLab {
protected:
  PooledLab() {
    missing = PartitionLab::missing();
    if (missing.empty())
      missing = ThrowAwayPooler::missing();
    if (!missing.empty())
      return;
    lab.emplace();
    environment.set("SKLAD_TEST_PG_URI", lab->server().socketUri(lab->database()));
    environment.set("SKLAD_TEST_DRIVER", "postgresql");
  }

  void startPooler(ThrowAwayPooler::Mode mode, int poolSize) {
    pooler.emplace(lab->server(), ThrowAwayPooler::Settings{mode, poolSize, PartitionLab::serverAddress(),
                                                            lab->serverNamespace()});
  }
  std::string onServer(const std::string &sql) { return lab->server().query(lab->database(), sql); }
  // The engine's advisory locks on the server now: record locks and session marks.
  std::string advisoryLocks() {
    return onServer("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'");
  }
  // Sessions end a moment after their clients: waits for that (a minute at most).
  std::string advisoryLocksOnceSettled() {
    std::string count = advisoryLocks();
    for (int wait = 0; wait < 600 && count != "0"; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      count = advisoryLocks();
    }
    return count;
  }
  // Who holds what, for a failure's message.
  std::string holders() {
    return onServer("SELECT string_agg(l.objsubid || ':' || l.classid || '/' || l.objid || ' ' || "
                    "coalesce(a.application_name, '?') || ' ' || coalesce(a.state, '?') || ' ' || "
                    "coalesce(a.query, ''), '; ') FROM pg_locks l LEFT JOIN pg_stat_activity a USING (pid) "
                    "WHERE l.locktype = 'advisory'");
  }

  std::string missing;
  std::optional<PartitionLab> lab;
  std::optional<ThrowAwayPooler> pooler;
  ScopedEnvironment environment;
};

class BehindAPooler : protected PooledLab, public MainWindowFixture, protected CollectedBoxes {
protected:
  BehindAPooler() : MainWindowFixture(false) {}

  // The two tables with one stock record, and FIRMA through the pooler in an
  // aliases file of the workstation's. A pooler passes no search_path of a
  // URI on: the database's own names FIRMA's schema.
  void tables() {
    db.createProducts();
    db.addProducts({"('Молоко', 1)"});
    db.createStock();
    db.addStock({"('Молоко', 'М1', 5, 10.5)"});
    onServer("ALTER DATABASE " + lab->database() + " SET search_path = \"" + db.serverSchema() + "\"");
    workstationAliases = aliasesDir.path() / "aliases.conf";
    std::ofstream(workstationAliases) << "FIRMA=" << pooler->uri(lab->database()) << "\n";
    aliases.set("DBENGINE_CONFIG", workstationAliases.string());
  }
  Rows stock() {
    return db.rows("NALICH.DB", "SELECT \"Naim\", \"Model\", \"Kolvo\" FROM \"NALICH\" ORDER BY \"dbe$id\"");
  }
  void typeQuantity(const char *text) {
    form->DBEdit2->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form->DBEdit2, text);
  }

  TempDir aliasesDir;
  std::filesystem::path workstationAliases;
  ScopedEnvironment aliases;
};
} // namespace

// The workstation's link to the pooler cut while a record is edited: its
// post under the cut fails, and the post after the heal stores under the
// record's lock, its old session, still alive behind the pooler, ended.
TEST_F(BehindAPooler, InSessionPoolingThePostAfterACutStoresUnderItsLock) {
  if (!missing.empty())
    GTEST_SKIP() << missing;
  startPooler(ThrowAwayPooler::Mode::Session, 4);
  tables();
  {
    PartitionLab::AtWorkstation here(*lab);
    build();
    show();
    click(form->EditButton);
    ASSERT_EQ(state(), TDataSetState::Edit) << testing::PrintToString(boxes) << pooler->log();
    typeQuantity("9");

    lab->cut(pooler->port());
    const auto cutPost = timed([&] { click(form->PostButton); });
    std::cout << "Запомнить under the cut: a box after " << cutPost.count() << " s" << std::endl;
    ASSERT_EQ(boxes.size(), 1u) << "the post under the cut fails";
    EXPECT_EQ(state(), TDataSetState::Edit);
    lab->heal();

    const auto healedPost = timed([&] { click(form->PostButton); });
    std::cout << "Запомнить after the heal: done after " << healedPost.count() << " s" << std::endl;
    EXPECT_EQ(state(), TDataSetState::Browse) << testing::PrintToString(boxes);
    EXPECT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
    EXPECT_EQ(stock(), (Rows{{"Молоко", "М1", "9"}}));

    // Another workstation may edit the record now.
    PeerProcess other("table_peer", {"FIRMA", "NALICH.DB"});
    ASSERT_EQ(other.readLine(), "ready");
    EXPECT_EQ(other.ask("lock 1"), "locked");
    EXPECT_EQ(other.ask("unlock"), "unlocked");
    form.reset();
    Form1 = nullptr;
    Session().shutdown();
  }
  EXPECT_EQ(advisoryLocksOnceSettled(), "0") << "nothing held once the window closed: " << holders();
}

// Every start after the first finds what the first one left in the server
// session of a transaction pooler: the window is refused at its start with
// the reason, and nothing stays locked.
TEST_F(BehindAPooler, TransactionPoolingIsRefusedWithItsReasonAndLeavesNoLock) {
  if (!missing.empty())
    GTEST_SKIP() << missing;
  startPooler(ThrowAwayPooler::Mode::Transaction, 1);
  tables();
  PartitionLab::AtWorkstation here(*lab);
  {
    PeerProcess first("table_peer", {"FIRMA", "NALICH.DB"});
    ASSERT_EQ(first.readLine(), "ready");
    first.ask("lock 1");
    first.ask("unlock");
    EXPECT_EQ(first.finish(), 0);
  }
  std::string refusal;
  try {
    build();
  } catch (const std::exception &failure) {
    refusal = failure.what();
  }
  EXPECT_NE(refusal.find("session pooling"), std::string::npos) << refusal;
  form.reset();
  Form1 = nullptr;
  Session().shutdown();
  EXPECT_EQ(advisoryLocksOnceSettled(), "0") << holders();
}
