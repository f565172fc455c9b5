// The admin command's server work, run as the program it is: `copy` between
// table files and a server database, `adopt` of a table another program
// made there (the test command's server; without one these tests skip).
#include "tests/support/FaultProxy.h"
#include "tests/support/ServerSchema.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/DbengineRun.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The demo database made by `dbengine init`, a server schema and an empty
// folder; the commands name them by their targets, no alias needed.
class CopyCommand : public testing::Test {
protected:
  void SetUp() override {
    if (!server.missing().empty())
      GTEST_SKIP() << server.missing();
    std::ofstream{home / "machine.conf"};
    std::filesystem::create_directory(back);
    auto made = run({"init", "FIRMA", "--demo"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  ProgramResult run(const std::vector<std::string> &args) {
    return runDbengine(args, {{"HOME", (home / "home").string()},
                              {"XDG_DATA_HOME", (home / "data").string()},
                              {"XDG_CONFIG_HOME", (home / "config").string()},
                              {"DBENGINE_CONFIG", ""},
                              {"DBENGINE_SYSTEM_CONFIG", (home / "machine.conf").string()}});
  }
  std::string exported(const std::string &database, const std::string &table) {
    auto result = run({"export", database, table});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }

  ServerSchema server;
  TempDir home;
  std::string files = (home / "data" / "sklad" / "FIRMA").string();
  std::string back = (home / "back").string();
};

TEST_F(CopyCommand, TheDemoTablesGoToTheServerAndBackUnchanged) {
  auto there = run({"copy", files, server.uri()});
  ASSERT_EQ(there.status, 0) << there.err;
  EXPECT_EQ(there.out, "copied NAIM.db (12 records)\ncopied NALICH.DB (32 records)\n");
  EXPECT_EQ(there.err, "copying NAIM.db\ncopying NALICH.DB\n");
  auto returned = run({"copy", server.uri(), back});
  ASSERT_EQ(returned.status, 0) << returned.err;

  for (const auto &[table, named] : {std::pair{"NAIM.db", "NAIM"}, std::pair{"NALICH.DB", "NALICH"}}) {
    SCOPED_TRACE(table);
    const std::string original = exported(files, table);
    EXPECT_GT(original.size(), 100u);
    EXPECT_EQ(exported(server.uri(), named), original);
    EXPECT_EQ(exported(back, named), original);
    // The key, the required column and the index came along: the descriptions agree but for the server's type
    // names.
    EXPECT_EQ(run({"describe", back, named}).out, run({"describe", files, table}).out);
  }
  EXPECT_NE(run({"describe", server.uri(), "NALICH"}).out.find("\nindex Naim (Naim)\n"), std::string::npos);
}

TEST_F(CopyCommand, AnExistingTableIsRefusedWholeUnlessReplaced) {
  ASSERT_EQ(run({"copy", files, server.uri(), "NALICH.DB"}).status, 0);
  server.exec("DELETE FROM \"NALICH\" WHERE \"Kolvo\" > 3");
  const std::string changed = exported(server.uri(), "NALICH");

  // Refused before anything is copied, the table not on the server yet included.
  auto refused = run({"copy", files, server.uri()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("NALICH.DB exists"), std::string::npos) << refused.err;
  EXPECT_EQ(exported(server.uri(), "NALICH"), changed);
  EXPECT_EQ(run({"tables", server.uri()}).out, "NALICH\n");

  auto replaced = run({"copy", files, server.uri(), "NALICH.DB", "--replace"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(exported(server.uri(), "NALICH"), exported(files, "NALICH.DB"));

  // A table of other columns under that name is left as it is.
  ASSERT_EQ(run({"create", back, "NALICH.DB", "Naim VARCHAR(20), Kolvo SMALLINT"}).status, 0);
  ASSERT_EQ(run({"copy", files, back, "NALICH.DB", "--replace"}).status, 1);
  EXPECT_EQ(run({"describe", back, "NALICH.DB"}).out,
            "Naim String 20 (VARCHAR(20))\nKolvo SmallInt (SMALLINT)\n"
            "records 0\n");
}

// A table made by another program's SQL: read-only to the engine until adopted,
// then written with its records kept, their order that of the server.
TEST(AdoptCommand, MakesAnotherProgramsTableWritableKeepingItsRecords) {
  ServerSchema server;
  if (!server.missing().empty())
    GTEST_SKIP() << server.missing();
  server.exec("CREATE TABLE \"Kassa\" (\"Den\" varchar(10) NOT NULL, \"Summa\" integer); "
              "INSERT INTO \"Kassa\" VALUES ('пн', 10), ('вт', 20)");
  TempDir dir;
  const auto csv = dir / "in.csv";
  std::ofstream(csv) << "Den,Summa\nср,30\n";
  std::ofstream{dir / "aliases.conf"};
  const auto runDbengine = [&](const std::vector<std::string> &args) {
    return ::runDbengine(args, {{"DBENGINE_CONFIG", (dir / "aliases.conf").string()}});
  };

  auto before = runDbengine({"import", server.uri(), "Kassa", csv.string()});
  EXPECT_EQ(before.status, 1);
  EXPECT_NE(before.err.find("dbengine adopt adds it"), std::string::npos) << before.err;

  auto adopted = runDbengine({"adopt", server.uri(), "kassa"});
  ASSERT_EQ(adopted.status, 0) << adopted.err;
  EXPECT_EQ(adopted.out, "adopted kassa: the engine writes it now\n");
  auto again = runDbengine({"adopt", server.uri(), "Kassa"});
  EXPECT_EQ(again.out, "Kassa has what the engine needs already\n");

  auto imported = runDbengine({"import", server.uri(), "Kassa", csv.string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(runDbengine({"export", server.uri(), "Kassa"}).out, "Den,Summa\r\nпн,10\r\nвт,20\r\nср,30\r\n");
  // The identity stays hidden, and another program's write moves the change counter.
  EXPECT_EQ(runDbengine({"describe", server.uri(), "Kassa"}).out.find("dbe$id"), std::string::npos);
  EXPECT_EQ(server.scalar("SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                          "WHERE c.relname = 'Kassa' AND c.relnamespace = '" +
                          server.name() + "'::regnamespace"),
            "1");

  auto missing = runDbengine({"adopt", server.uri(), "Nichego"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Nichego"), std::string::npos) << missing.err;
}

// An import and a copy whose connection breaks: the exit status tells
// whether the records were stored, all of them or none, also when the
// answer to the commit is lost and when the break comes between records.
TEST(ServerCommandsAcrossABreak, ImportAndCopyTellByTheirStatusWhetherTheRecordsWereStored) {
  ServerSchema server;
  FaultProxy proxy;
  if (!server.missing().empty() || !proxy.missing().empty())
    GTEST_SKIP() << server.missing() << proxy.missing();
  TempDir dir;
  std::ofstream{dir / "aliases.conf"};
  const auto runDbengine = [&](const std::vector<std::string> &args) {
    return ::runDbengine(args, {{"DBENGINE_CONFIG", (dir / "aliases.conf").string()}});
  };
  const auto csv = dir / "in.csv";
  std::ofstream(csv) << "Den,Summa\nпн,10\nвт,20\nср,30\nчт,40\n";
  ASSERT_EQ(runDbengine({"create", server.uri(), "Kassa", "Den VARCHAR(10), Summa INTEGER"}).status, 0);
  const auto files = dir / "files";
  std::filesystem::create_directory(files);
  ASSERT_EQ(runDbengine({"create", files.string(), "Kassa", "Den VARCHAR(10), Summa INTEGER"}).status, 0);
  ASSERT_EQ(runDbengine({"import", files.string(), "Kassa", csv.string()}).status, 0);
  struct Case {
    const char *command;
    const char *fault;
    int status;
    const char *stored;
  } cases[] = {
      {"import", "lose-reply COMMIT", 0, "4"}, {"import", "lose-request COMMIT", 1, "0"},
      {"import", "lose-request ср", 1, "0"}, // the third record's write
      {"copy", "lose-reply COMMIT", 0, "4"},   {"copy", "lose-request COMMIT", 1, "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.command) + ", " + c.fault);
    server.exec("DELETE FROM \"Kassa\"");
    ASSERT_EQ(proxy.ask(c.fault), "armed");
    const std::string remote = proxy.through(server.uri());
    auto result = std::string(c.command) == "import"
                      ? runDbengine({"import", remote, "Kassa", csv.string()})
                      : runDbengine({"copy", files.string(), remote, "Kassa", "--replace"});
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(proxy.ask("fired"), std::to_string(&c - cases + 1));
    EXPECT_EQ(server.scalar("SELECT count(*) FROM \"Kassa\""), c.stored);
    if (c.status != 0) {
      EXPECT_NE(result.err.find("The database server cannot be reached"), std::string::npos) << result.err;
    }
  }
}

} // namespace
