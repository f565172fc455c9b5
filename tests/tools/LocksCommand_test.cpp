// `dbengine locks` while workstations edit: other processes (table_peer)
// holding records of a server database, as the window's edits hold them.
#include "tests/support/PeerProcess.h"
#include "tests/support/ServerSchema.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/DbengineRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {
std::string shortHostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  const std::string host = name;
  return host.substr(0, host.find('.'));
}

std::vector<std::vector<std::string>> fields(const std::string &lines) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::istringstream words(line);
    for (std::string field; std::getline(words, field, '\t');)
      row.push_back(field);
    out.push_back(row);
  }
  return out;
}

class LocksCommand : public testing::Test {
protected:
  void SetUp() override {
    if (!server.missing().empty())
      GTEST_SKIP() << server.missing();
    std::ofstream{dir / "aliases.conf"};
    ASSERT_EQ(run({"create", server.uri(), "NAIM", "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT"})
                  .status,
              0);
    ASSERT_EQ(run({"create", server.uri(), "NALICH", "Naim VARCHAR(20), Model VARCHAR(50)"}).status, 0);
    server.exec("INSERT INTO \"NAIM\" VALUES ('Молоко', 1), ('Сахар', 2); "
                "INSERT INTO \"NALICH\" VALUES ('Молоко', 'М1'), ('Сахар', 'С1')");
  }
  ProgramResult run(const std::vector<std::string> &args) {
    return runDbengine(args, {{"DBENGINE_CONFIG", (dir / "aliases.conf").string()}});
  }
  // A workstation holding a record, by its number in the table's order.
  std::unique_ptr<PeerProcess> holding(const std::string &uri, const std::string &table, int number) {
    auto peer = std::make_unique<PeerProcess>("table_peer", std::vector<std::string>{uri, table});
    EXPECT_EQ(peer->readLine(), "ready");
    EXPECT_EQ(peer->ask("lock " + std::to_string(number)), "locked");
    return peer;
  }

  ServerSchema server;
  TempDir dir;
};
} // namespace

// Each record held: its table, its key (the primary key, or the identity of
// a table without one), the holder's session name (the program and the
// workstation, or the URI's application_name) and its server process, and
// since when at the latest; none once they let go.
TEST_F(LocksCommand, ListsWhoHoldsWhichRecordSinceWhen) {
  auto first = holding(server.uri(), "NAIM", 2);
  auto second = holding(server.uri() + "&application_name=kassa2", "NALICH", 1);

  auto listed = run({"locks", server.uri()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const auto rows = fields(listed.out);
  ASSERT_EQ(rows.size(), 2u) << listed.out;
  EXPECT_EQ(rows[0][0], "NAIM");
  EXPECT_EQ(rows[0][1], "Naim=Сахар");
  EXPECT_EQ(rows[0][2], "table_peer@" + shortHostName());
  EXPECT_EQ(rows[1][0], "NALICH");
  EXPECT_EQ(rows[1][1], "dbe$id=1");
  EXPECT_EQ(rows[1][2], "kassa2");
  const std::regex time("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d[+-]\\d\\d(:\\d\\d)?");
  for (const auto &row : rows) {
    ASSERT_EQ(row.size(), 5u) << listed.out;
    EXPECT_TRUE(std::regex_match(row[3], time)) << row[3];
    EXPECT_EQ(server.scalar("SELECT application_name FROM pg_stat_activity WHERE pid = " + row[4]), row[2])
        << "the holder's server process";
  }

  EXPECT_EQ(first->ask("unlock"), "unlocked");
  EXPECT_EQ(second->ask("unlock"), "unlocked");
  auto none = run({"locks", server.uri()});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("no record is locked"), std::string::npos) << none.err;
}

TEST(LocksCommandOnFiles, SaysThatTableFilesDoNotTellWhoHoldsALock) {
  TempDir dir;
  std::ofstream{dir / "aliases.conf"};
  auto listed =
      runDbengine({"locks", dir.path().string()}, {{"DBENGINE_CONFIG", (dir / "aliases.conf").string()}});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.err.find("on a server only"), std::string::npos) << listed.err;
}
