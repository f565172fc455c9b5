// A server that stops under an open program (its machine fails) and comes
// back: every call meanwhile fails with the driver's own text and nothing
// is reported as stored, and the program goes on once the server is back.
// Stops the test command's whole server, so runs alone.
#include "tests/engine/support/StorageFixture.h"

#include <cstdlib>

namespace {
int serverScript(const char *what) {
  std::string command = "'" + ServerSchema::serverScript() + "' " + what;
  return std::system(command.c_str());
}
} // namespace

// Another workstation on the table NALICH, standing on its first record.
class Workstation {
public:
  Workstation(const dbe_api &api, const std::string &target) : api_(api) {
    EXPECT_EQ(api_.engine_open(&engine_), DBE_OK);
    EXPECT_EQ(api_.database_open(engine_, target.c_str(), &database_), DBE_OK);
    EXPECT_EQ(api_.cursor_open(database_, "NALICH", DBE_OPEN_READ_WRITE, &cursor_), DBE_OK);
    EXPECT_EQ(api_.record_new(cursor_, &record_), DBE_OK);
  }
  ~Workstation() {
    api_.record_free(record_);
    api_.cursor_close(cursor_);
    api_.database_close(database_);
    api_.engine_close(engine_);
  }
  dbe_result lock() { return api_.cursor_lock(cursor_, record_); }

private:
  const dbe_api &api_;
  dbe_engine *engine_ = nullptr;
  dbe_database *database_ = nullptr;
  dbe_cursor *cursor_ = nullptr;
  dbe_record *record_ = nullptr;
};

class ServerRestart : public StorageFixture {};

TEST_P(ServerRestart, AStoppedServerGivesAClearErrorAndTheProgramGoesOnWhenItIsBack) {
  if (ServerSchema::serverScript().empty())
    GTEST_SKIP() << "no server to stop: SKLAD_TEST_PG_SERVER is not set (scripts/test.sh starts one)";
  create("NALICH", "Naim VARCHAR(20) NOT NULL PRIMARY KEY, Kolvo SMALLINT");
  dbe_cursor *stock = open("NALICH");
  insert(stock, {{"А", "1"}, {"Б", "2"}});
  dbe_record *record = newRecord(stock);
  ASSERT_EQ(api.cursor_first(stock, nullptr), DBE_OK);
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);

  ASSERT_EQ(serverScript("stop"), 0);
  int64_t moved = 0;
  EXPECT_EQ(api.cursor_move(stock, 1, &moved), DBE_ERR_SERVER_LOST);
  auto texts = contexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_FALSE(texts.back().empty()) << "the driver's own text says what broke";
  fill(stock, record, {"В", "3"});
  EXPECT_NE(api.cursor_insert(stock, record), DBE_OK) << "a post without a server is never reported as done";
  EXPECT_EQ(api.cursor_first(stock, nullptr), DBE_ERR_SERVER_LOST) << "each call fails alike, none crashes";

  ASSERT_EQ(serverScript("start"), 0);
  int found = 0;
  ASSERT_EQ(api.cursor_first(stock, &found), DBE_OK) << testing::PrintToString(contexts());
  EXPECT_TRUE(found);
  EXPECT_EQ(count(stock), 2) << "the refused post was not stored";
  ASSERT_EQ(api.cursor_insert(stock, record), DBE_OK);
  EXPECT_EQ(count(stock), 3);
  // The lock taken before the stop ended with the old session.
  EXPECT_EQ(Workstation(api, target()).lock(), DBE_OK);
}

// The steps of a user who goes on at once, each right after the one before:
// in browse state and in edit state, the first action after the server is
// back works, and a record held across the restart is stored under its lock
// taken again.
TEST_P(ServerRestart, AtAUsersQuickPaceTheFirstActionAfterTheServerIsBackWorks) {
  if (ServerSchema::serverScript().empty())
    GTEST_SKIP() << "no server to stop: SKLAD_TEST_PG_SERVER is not set (scripts/test.sh starts one)";
  create("NALICH", "Naim VARCHAR(20) NOT NULL PRIMARY KEY, Kolvo SMALLINT");
  dbe_cursor *stock = open("NALICH");
  insert(stock, {{"А", "1"}});
  dbe_record *record = newRecord(stock);
  auto post = [&](const char *quantity) {
    fill(stock, record, {"А", quantity});
    return api.cursor_modify(stock, record);
  };
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  ASSERT_EQ(post("2"), DBE_OK);

  // Browse state: an edit while the server is down fails, and is given up.
  ASSERT_EQ(serverScript("stop"), 0);
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_SERVER_LOST);
  EXPECT_EQ(api.cursor_unlock(stock), DBE_OK);
  ASSERT_EQ(serverScript("start"), 0);
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK) << testing::PrintToString(contexts());
  ASSERT_EQ(post("3"), DBE_OK) << testing::PrintToString(contexts());
  EXPECT_EQ(server->scalar("SELECT \"Kolvo\" FROM \"NALICH\""), "3");

  // Edit state across a restart with no call between: the lock died with
  // the server, and another workstation that takes it first keeps the post out.
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  ASSERT_EQ(serverScript("stop"), 0);
  ASSERT_EQ(serverScript("start"), 0);
  {
    Workstation other(api, target());
    ASSERT_EQ(other.lock(), DBE_OK);
    EXPECT_EQ(post("5"), DBE_ERR_RECORD_LOCKED);
  }
  ASSERT_EQ(post("4"), DBE_OK) << testing::PrintToString(contexts());
  EXPECT_EQ(server->scalar("SELECT \"Kolvo\" FROM \"NALICH\""), "4");

  // Browse state across a restart: the next move works.
  ASSERT_EQ(serverScript("stop"), 0);
  ASSERT_EQ(serverScript("start"), 0);
  int found = 0;
  EXPECT_EQ(api.cursor_first(stock, &found), DBE_OK) << testing::PrintToString(contexts());
  EXPECT_EQ(value(stock, 1), "4");
}

INSTANTIATE_TEST_SUITE_P(, ServerRestart, ::testing::Values(std::string("postgresql")), driverName);
