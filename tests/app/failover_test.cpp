// The program's window on a primary server with a synchronous standby,
// reached through a multi-host URI that asks for the server taking writes:
// the primary's machine fails, the standby is promoted, and the window goes
// on on the new primary after at most one error box, with nothing it stored
// lost. Both servers are clusters of the test's own.
#include "app/Application.h"
#include "tests/app/support/CollectedBoxes.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ThrowAwayCluster.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

namespace {
constexpr const char *kDatabase = "sklad_failover";

// A primary and its synchronous standby; while the object lives, the test
// database (FIRMA) is made on them and reached through the multi-host URI.
class StandbyPair {
protected:
  StandbyPair() : missing(ThrowAwayCluster::missing()) {
    if (!missing.empty())
      return;
    primary.emplace();
    primary->start();
    primary->createDatabase(kDatabase);
    standby.emplace(*primary, "standby");
    standby->start();
    // Only now that the standby streams: from here on a commit waits for it.
    primary->query(kDatabase, "ALTER SYSTEM SET synchronous_standby_names = 'standby'");
    primary->query(kDatabase, "SELECT pg_reload_conf()");
    syncState = waitForSyncStandby();
    uri = "postgresql://127.0.0.1:" + std::to_string(primary->port()) +
          ",127.0.0.1:" + std::to_string(standby->port()) + "/" + kDatabase +
          "?target_session_attrs=read-write&user=" + primary->user();
    environment.set("SKLAD_TEST_PG_URI", uri);
    environment.set("SKLAD_TEST_DRIVER", "postgresql");
  }

  // Up to a minute: a busy machine may take long to start the standby's stream.
  std::string waitForSyncStandby() {
    std::string state;
    for (int tries = 0; tries < 600 && state != "sync"; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      state = primary->query(kDatabase, "SELECT sync_state FROM pg_stat_replication");
    }
    return state;
  }

  std::string missing;
  std::optional<ThrowAwayCluster> primary, standby;
  std::string syncState;
  std::string uri;
  ScopedEnvironment environment;
};

class Failover : protected StandbyPair, public MainWindowFixture, protected CollectedBoxes {
protected:
  Failover() : MainWindowFixture(false) {}

  void typeInto(TDBEdit *edit, const char *text) {
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, text);
  }
  std::vector<std::vector<std::string>> stock() {
    return db.rows("NALICH.DB", "SELECT \"Naim\", \"Model\", \"Kolvo\", CAST(\"Zena\" * 100 AS INTEGER) "
                                "FROM \"NALICH\" ORDER BY \"Naim\", \"dbe$id\"");
  }

  // The primary's machine fails; the standby takes over.
  void failOver() {
    primary->stop();
    standby->promote();
  }
  // The first action after the failover may fail once, on the connection
  // that died with the primary; then the same action again.
  void pressAtMostTwice(TButton *button, TDataSetState after) {
    click(button);
    if (state() != after && boxes.size() == 1)
      click(button);
  }
};
using Rows = std::vector<std::vector<std::string>>;
} // namespace

TEST_F(Failover, TheWindowGoesOnOnThePromotedStandbyAfterAtMostOneBox) {
  if (!missing.empty())
    GTEST_SKIP() << missing;
  ASSERT_EQ(syncState, "sync") << "the standby never became synchronous";
  start({"('Молоко', 1)", "('Хлеб', 2)"}, {"('Хлеб', 'Батон', 3, 25.5)"});
  const Rows bread{{"Хлеб", "Батон", "3", "2550"}};

  // Posted on the primary: the post returns once the standby holds it too.
  click(form->InsertButton);
  form->DBLookupComboBox1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down);
  typeInto(form->DBEdit1, "Model-1");
  typeInto(form->DBEdit2, "12");
  typeInto(form->DBEdit3, "99");
  click(form->PostButton);
  ASSERT_EQ(state(), TDataSetState::Browse);
  ASSERT_TRUE(boxes.empty()) << boxes.front();

  failOver();
  pressAtMostTwice(form->EditButton, TDataSetState::Edit);
  ASSERT_EQ(state(), TDataSetState::Edit) << testing::PrintToString(boxes);
  EXPECT_EQ(form->DBEdit1->text(), "Model-1");
  typeInto(form->DBEdit3, "120");
  click(form->PostButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_LE(boxes.size(), 1u) << testing::PrintToString(boxes);
  for (const auto &box : boxes)
    std::cout << "the box after the failover: " << box << std::endl;

  EXPECT_EQ(standby->query(kDatabase, "SELECT pg_is_in_recovery()"), "f");
  EXPECT_EQ(stock(), (Rows{{"Молоко", "Model-1", "12", "12000"}, bread[0]}))
      << "the record posted before the failover is there once, with the change made after it";
}

TEST_F(Failover, AnEditBegunOnTheOldPrimaryIsPostedOnceOnTheNewOne) {
  if (!missing.empty())
    GTEST_SKIP() << missing;
  ASSERT_EQ(syncState, "sync") << "the standby never became synchronous";
  start({"('Хлеб', 2)"}, {"('Хлеб', 'Батон', 3, 25.5)"});
  click(form->EditButton);
  ASSERT_EQ(state(), TDataSetState::Edit);
  typeInto(form->DBEdit3, "30");

  failOver();
  pressAtMostTwice(form->PostButton, TDataSetState::Browse);
  EXPECT_EQ(state(), TDataSetState::Browse) << testing::PrintToString(boxes);
  EXPECT_LE(boxes.size(), 1u) << testing::PrintToString(boxes);
  for (const auto &box : boxes)
    std::cout << "the box of the post after the failover: " << box << std::endl;
  EXPECT_EQ(stock(), (Rows{{"Хлеб", "Батон", "3", "3000"}}));

  // The record is free again: the window takes it once more.
  click(form->EditButton);
  EXPECT_EQ(state(), TDataSetState::Edit) << testing::PrintToString(boxes);
}
