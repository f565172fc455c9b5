// Workstations cut off from the server by packets that vanish, with no
// reset, as when a cable or a switch goes: each on a lab of its own (two
// network namespaces, a server of its own in one of them). No call waits
// without end, and what a workstation that is gone held is soon free for the
// others. The times are printed for the record; the bounds asserted are the
// goals, far below what a wait without end takes (a quarter of an hour).
#include "app/Application.h"
#include "tests/app/support/CollectedBoxes.h"
#include "tests/support/PartitionLab.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
constexpr Seconds kActionGoal{20}; // any action under a partition ends with a box within it
constexpr Seconds kFreedGoal{60};  // what a vanished workstation held is free within it

// The lab; while the object lives, the test database (FIRMA) is made on its server.
class Lab {
protected:
  Lab() : missing(PartitionLab::missing()) {
    if (!missing.empty())
      return;
    lab.emplace();
    environment.set("SKLAD_TEST_PG_URI", lab->server().socketUri(lab->database()));
    environment.set("SKLAD_TEST_DRIVER", "postgresql");
  }

  std::string missing;
  std::optional<PartitionLab> lab;
  ScopedEnvironment environment;
};

// Ends the workstation's connections once a call has waited far longer than
// it may, so that a call that would wait without end fails the test instead
// of hanging it.
class Watchdog {
public:
  explicit Watchdog(PartitionLab &lab)
      : thread_([this, &lab](std::stop_token stop) {
          std::mutex mutex;
          std::unique_lock lock(mutex);
          if (!std::condition_variable_any().wait_for(lock, stop, std::chrono::seconds(60),
                                                      [] { return false; }))
            if (!stop.stop_requested())
              lab.abortWorkstationConnections();
        }) {}

private:
  std::jthread thread_;
};

Seconds timed(const std::function<void()> &action) {
  const auto begun = Clock::now();
  action();
  return Clock::now() - begun;
}

// Asks until the answer starts with `wanted`, or the time is up; the time it took.
std::optional<Seconds> askUntil(PeerProcess &peer, const std::string &command, const std::string &wanted,
                                Clock::time_point since) {
  while (Clock::now() - since < 2 * kFreedGoal) {
    if (peer.ask(command).rfind(wanted, 0) == 0)
      return Clock::now() - since;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return std::nullopt;
}

class Partition : protected Lab, public MainWindowFixture, protected CollectedBoxes {
protected:
  Partition() : MainWindowFixture(false) {}

  // The two tables with one stock record, and FIRMA as the workstation
  // reaches it, in an aliases file of its own; the test's own FIRMA stays on
  // the server's socket.
  void tables() {
    db.createProducts();
    db.addProducts({"('Молоко', 1)"});
    db.createStock();
    db.addStock({"('Молоко', 'М1', 5, 10.5)"});
    workstationAliases = aliasesDir.path() / "aliases.conf";
    std::ofstream(workstationAliases) << "FIRMA=" << db.targetThrough(lab->workstationUri()) << "\n";
  }
  // A program on the workstation, its packets on the lab's link.
  std::unique_ptr<PeerProcess> atWorkstation(const std::string &program,
                                             const std::vector<std::string> &arguments) {
    PartitionLab::AtWorkstation here(*lab);
    ScopedEnvironment aliases;
    aliases.set("DBENGINE_CONFIG", workstationAliases.string());
    return std::make_unique<PeerProcess>(program, arguments);
  }
  std::vector<std::vector<std::string>> stock() {
    return db.rows("NALICH.DB", "SELECT \"Naim\", \"Model\", \"Kolvo\", CAST(\"Zena\" * 100 AS INTEGER) "
                                "FROM \"NALICH\" ORDER BY \"dbe$id\"");
  }

  TempDir aliasesDir;
  std::filesystem::path workstationAliases;
};
using Rows = std::vector<std::vector<std::string>>;
const Rows kStored{{"Молоко", "М1", "5", "1050"}};
} // namespace

TEST_F(Partition, UnderASilentPartitionEachActionEndsWithAnErrorBox) {
  if (!missing.empty())
    GTEST_SKIP() << missing;
  tables();
  ScopedEnvironment aliases;
  aliases.set("DBENGINE_CONFIG", workstationAliases.string());
  PartitionLab::AtWorkstation here(*lab);
  build();
  show();

  lab->cut();
  Seconds edit{}, post{};
  {
    Watchdog watchdog(*lab);
    edit = timed([&] { click(form->EditButton); });
  }
  std::cout << "Изменить under the cut: a box after " << edit.count() << " s" << std::endl;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_LT(edit, kActionGoal);
  EXPECT_EQ(state(), TDataSetState::Browse);

  // Once the link is back, the next action works.
  lab->heal();
  click(form->EditButton);
  ASSERT_EQ(state(), TDataSetState::Edit) << testing::PrintToString(boxes);
  EXPECT_EQ(boxes.size(), 1u);

  lab->cut();
  form->DBEdit2->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(form->DBEdit2, "9");
  {
    Watchdog watchdog(*lab);
    post = timed([&] { click(form->PostButton); });
  }
  std::cout << "Запомнить under the cut: a box after " << post.count() << " s" << std::endl;
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_LT(post, kActionGoal);
  EXPECT_EQ(state(), TDataSetState::Edit) << "a post that was not stored is not reported as done";
  EXPECT_EQ(stock(), kStored);
  std::cout << "the box: " << boxes.back() << std::endl;
}

TEST_F(Partition, ARecordHeldByAWorkstationThatVanishedIsSoonFreeForTheOthers) {
  if (!missing.empty())
    GTEST_SKIP() << missing;
  tables();
  std::unique_ptr<PeerProcess> vanishing = atWorkstation("table_peer", {"FIRMA", "NALICH.DB"});
  ASSERT_EQ(vanishing->readLine(), "ready");
  ASSERT_EQ(vanishing->ask("lock 1"), "locked");
  PeerProcess other("table_peer", {"FIRMA", "NALICH.DB"});
  ASSERT_EQ(other.readLine(), "ready");
  ASSERT_EQ(other.ask("lock 1").rfind("error Record locked by another program", 0), 0u);

  // Its packets vanish, then it dies: its end never reaches the server.
  lab->cut();
  const auto since = Clock::now();
  vanishing->kill();
  const std::optional<Seconds> freed = askUntil(other, "lock 1", "locked", since);
  ASSERT_TRUE(freed) << "the record is still held " << (2 * kFreedGoal).count() << " s after";
  std::cout << "the record free after " << freed->count() << " s" << std::endl;
  EXPECT_LT(*freed, kFreedGoal);
  EXPECT_EQ(other.ask("set 1 1 Другой"), "changed");
  EXPECT_EQ(stock(), (Rows{{"Молоко", "Другой", "5", "1050"}}));
}

TEST_F(Partition, AnImportCutBetweenRowsEndsOnTheServerAndStoresNothing) {
  if (!missing.empty())
    GTEST_SKIP() << missing;
  tables();
  std::unique_ptr<PeerProcess> import = atWorkstation("dbengine", {"import", "FIRMA", "NALICH.DB", "-"});
  import->send("Naim,Model,Kolvo,Zena");
  for (const char *row : {"Молоко,И1,1,1", "Молоко,И2,2,2", "Молоко,И3,3,3"})
    import->send(row);
  // Its transaction is open, its stream of records under way; the import waits for the next one.
  const std::string session = "SELECT pid FROM pg_stat_activity WHERE client_addr = '10.77.0.2' AND "
                              "query LIKE '%COPY %' AND backend_xid IS NOT NULL";
  std::string pid;
  for (int tries = 0; tries < 100 && pid.empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pid = lab->server().query(lab->database(), session);
  }
  ASSERT_FALSE(pid.empty()) << "the import never wrote its rows; the workstation's sessions: "
                            << lab->server().query(lab->database(),
                                                   "SELECT string_agg(state || ' ' || query, '; ') FROM "
                                                   "pg_stat_activity WHERE client_addr = '10.77.0.2'");

  lab->cut();
  const auto since = Clock::now();
  std::optional<Seconds> ended;
  while (!ended && Clock::now() - since < 2 * kFreedGoal) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (lab->server().query(lab->database(), "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) ==
        "0")
      ended = Clock::now() - since;
  }
  ASSERT_TRUE(ended) << "the import's session still lives " << (2 * kFreedGoal).count() << " s after";
  std::cout << "the cut import's session ended after " << ended->count() << " s" << std::endl;
  EXPECT_LT(*ended, kFreedGoal);
  PeerProcess other("table_peer", {"FIRMA", "NALICH.DB"});
  ASSERT_EQ(other.readLine(), "ready");
  EXPECT_EQ(other.ask("set 1 1 Другой"), "changed") << "the table is free for other writers";
  EXPECT_EQ(stock(), (Rows{{"Молоко", "Другой", "5", "1050"}})) << "none of the import's rows";

  // Back on the link, the import learns that its transaction is gone and says so.
  lab->heal();
  import->send("Молоко,И4,4,4");
  EXPECT_NE(import->finish(), 0);
  EXPECT_EQ(stock(), (Rows{{"Молоко", "Другой", "5", "1050"}})) << "nor the row sent after the heal";
}
