// The program's window while its database server stops at once (its machine
// fails) and comes back, at a user's quick pace: one error box for the action
// the server missed, none after it is back, in browse state and in edit state,
// and what the user posted is stored once. Stops the test command's whole
// server, so runs alone.
#include "app/Application.h"
#include "tests/app/support/CollectedBoxes.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <cstdlib>

namespace {
class ServerRestartWindow : public MainWindowFixture, protected CollectedBoxes {
protected:
  ServerRestartWindow() : MainWindowFixture(false) {}

  void SetUp() override {
    if (!db.onServer() || ServerSchema::serverScript().empty())
      GTEST_SKIP()
          << "a server to stop: SKLAD_TEST_DRIVER=postgresql and SKLAD_TEST_PG_SERVER (scripts/test.sh)";
    start({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  }
  static void server(const char *what) {
    ASSERT_EQ(std::system(("'" + ServerSchema::serverScript() + "' " + what).c_str()), 0) << what;
  }
  void typeInto(TDBEdit *edit, const char *text) {
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, text);
  }
  std::string quantity() { return db.rows("NALICH.DB", "SELECT \"Kolvo\" FROM \"NALICH\"").at(0).at(0); }
};
} // namespace

TEST_F(ServerRestartWindow, AtAQuickPaceOneBoxForTheMissedActionAndTheFirstOneAfterTheServerIsBackWorks) {
  click(form->EditButton);
  typeInto(form->DBEdit2, "6");
  click(form->PostButton);
  ASSERT_EQ(state(), TDataSetState::Browse);

  // Browse state: Изменить while the server is down is refused with one box,
  // Отменить asks nothing of the server, and Изменить, Запомнить once it is back work.
  server("stop");
  click(form->EditButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("The database server cannot be reached\r\n", 0), 0u) << boxes[0];
  EXPECT_EQ(boxes[0].find("\t"), std::string::npos) << boxes[0];
  EXPECT_EQ(state(), TDataSetState::Browse);
  click(form->CancelButton);
  server("start");
  click(form->EditButton);
  typeInto(form->DBEdit2, "7");
  click(form->PostButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_EQ(quantity(), "7");

  // Edit state across a restart: the post is stored under the lock taken again.
  click(form->EditButton);
  typeInto(form->DBEdit2, "8");
  server("stop");
  server("start");
  click(form->PostButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_EQ(quantity(), "8");

  // Browse state across a restart: the next move and edit work.
  server("stop");
  server("start");
  click(form->EditButton);
  EXPECT_EQ(state(), TDataSetState::Edit);
  click(form->CancelButton);
  EXPECT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
}
