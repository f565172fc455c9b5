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
  dbe_engine *otherEngine = nullptr;
  dbe_database *otherDatabase = nullptr;
  dbe_cursor *other = nullptr;
  ASSERT_EQ(api.engine_open(&otherEngine), DBE_OK);
  ASSERT_EQ(api.database_open(otherEngine, target().c_str(), &otherDatabase), DBE_OK);
  ASSERT_EQ(api.cursor_open(otherDatabase, "NALICH", DBE_OPEN_READ_WRITE, &other), DBE_OK);
  dbe_record *otherRecord = nullptr;
  ASSERT_EQ(api.record_new(other, &otherRecord), DBE_OK);
  EXPECT_EQ(api.cursor_lock(other, otherRecord), DBE_OK);
  api.record_free(otherRecord);
  api.cursor_close(other);
  api.database_close(otherDatabase);
  api.engine_close(otherEngine);
}

INSTANTIATE_TEST_SUITE_P(, ServerRestart, ::testing::Values(std::string("postgresql")), driverName);
