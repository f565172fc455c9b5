// The admin command's server work, run as the program it is: `copy` between
// table files and a server database, `adopt` of a table another program
// made there, backup, restore and check of a server database, import and
// copy across a break (the test command's server; without one these tests skip).
#include "tests/support/FaultProxy.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ServerSchema.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/DbengineRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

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
  EXPECT_EQ(withoutDurations(there.err),
            "2 tables (44 records) copied from " + files + " to " + server.uri() + "\n")
      << "through a pipe, the summary only";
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

// A password given in a URI on the command line shows nowhere: not in the
// summary a log keeps, not in the backup's list of tables.
TEST_F(CopyCommand, APasswordOnTheCommandLineIsNotShown) {
  const std::string withPassword = server.uri() + "&password=sekrit";
  auto there = run({"copy", files, withPassword});
  ASSERT_EQ(there.status, 0) << there.err;
  auto backup = run({"backup", withPassword, back});
  ASSERT_EQ(backup.status, 0) << backup.err;
  std::ostringstream list;
  list << std::ifstream(std::filesystem::path(back) / "backup.tables").rdbuf();
  for (const std::string &told : {there.out + there.err, backup.out + backup.err, list.str()}) {
    EXPECT_EQ(told.find("sekrit"), std::string::npos) << told;
    EXPECT_NE(told.find(server.uri()), std::string::npos) << told;
  }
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

  // A database onto itself: refused in so many words, its tables as they were.
  for (const auto &[from, to] :
       {std::pair{server.uri(), server.uri()}, std::pair{files, files},
        std::pair{files, files + "/../" + std::filesystem::path(files).filename().string()}}) {
    SCOPED_TRACE(to);
    auto onto = run({"copy", from, to, "--replace"});
    EXPECT_EQ(onto.status, 1);
    EXPECT_NE(onto.err.find("the same database"), std::string::npos) << onto.err;
  }
  EXPECT_EQ(exported(server.uri(), "NALICH"), exported(files, "NALICH.DB"));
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

// The same: the demo tables in a folder, a server schema and a backup folder.
class ServerBackup : public CopyCommand {};

// Another program adds the same number to two tables in each of its
// transactions all the while: the backup holds both of a pair or neither.
TEST_F(ServerBackup, IsOneMomentOfAllTablesWhileAnotherProgramWrites) {
  for (const char *table : {"A", "B"})
    ASSERT_EQ(run({"create", server.uri(), table, "N INTEGER"}).status, 0);
  // Records enough that reading one table takes a while, during which the writer goes on.
  server.exec("INSERT INTO \"A\" (\"N\") SELECT -i FROM generate_series(1, 5000) i; "
              "INSERT INTO \"B\" (\"N\") SELECT -i FROM generate_series(1, 5000) i");
  PeerProcess writer("pair_writer", {server.uri(), "A", "B"});
  ASSERT_EQ(writer.readLine(), "writing");
  auto backup = run({"backup", server.uri(), back});
  const long pairs = std::stol(writer.ask("stop"));
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(backup.err.rfind("2 tables (", 0), 0u) << backup.err;
  EXPECT_EQ(std::count(backup.err.begin(), backup.err.end(), '\n'), 1) << backup.err;

  auto pairsIn = [&](const char *table) {
    return std::stol(SqliteFile(std::filesystem::path(back) / (std::string(table) + ".DB"))
                         .scalar(std::string("SELECT count(*) FROM ") + table + " WHERE N > 0"));
  };
  const long inA = pairsIn("A");
  EXPECT_EQ(pairsIn("B"), inA);
  EXPECT_GE(inA, 1);
  EXPECT_LT(inA, pairs) << "the writer stored no pair while the backup read";
  std::ostringstream list;
  list << std::ifstream(std::filesystem::path(back) / "backup.tables").rdbuf();
  EXPECT_EQ(list.str(), "# The tables of this backup of " + server.uri() + ", one a line\nA\nB\n");
}

// Killed half-way, with the first table made and filled and the second
// waiting for a lock another program holds on it: the server's transaction
// ends with the session, so even the table it made first is not there.
TEST_F(ServerBackup, ARestoreKilledHalfWayChangesNothing) {
  ASSERT_EQ(run({"backup", files, back}).status, 0);
  ASSERT_EQ(run({"copy", files, server.uri(), "NALICH.DB"}).status, 0);
  server.exec("DELETE FROM \"NALICH\" WHERE \"Kolvo\" > 3");
  const std::string before = exported(server.uri(), "NALICH");

  PeerProcess holder("server_session", {server.uri()});
  ASSERT_EQ(holder.ask("BEGIN; LOCK TABLE \"NALICH\" IN SHARE MODE"), "ok");
  PeerProcess restore("dbengine", {"restore", back, server.uri()});
  // It waits there no longer than the engine's lock timeout, 5 s; a look every 20 ms sees it waiting.
  const std::string waiting = "SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = "
                              "'\"NALICH\"'::regclass";
  bool waits = false;
  for (int look = 0; look < 3000 && !(waits = server.scalar(waiting) != "0"); ++look)
    ::usleep(20000);
  ASSERT_TRUE(waits) << "the restore never waited for the lock on NALICH";
  restore.kill();
  EXPECT_EQ(holder.ask("ROLLBACK"), "ok");
  EXPECT_EQ(run({"tables", server.uri()}).out, "NALICH\n");
  EXPECT_EQ(exported(server.uri(), "NALICH"), before);
}

// Every table of the backup in place, made where it was missing; and when
// one fails (other columns under its name), none, those replaced before it too.
TEST_F(ServerBackup, ARestorePutsEveryTableInPlaceOrNone) {
  ASSERT_EQ(run({"backup", files, back}).status, 0);
  ASSERT_EQ(run({"copy", files, server.uri(), "NALICH.DB"}).status, 0);
  server.exec("DELETE FROM \"NALICH\" WHERE \"Kolvo\" > 3");
  const std::string counted = "SELECT counter FROM \"dbe$changes\" WHERE table_oid = '\"NALICH\"'::regclass";
  const long changesBefore = std::stol(server.scalar(counted));
  auto restored = run({"restore", back, server.uri()});
  ASSERT_EQ(restored.status, 0) << restored.err;
  // The other workstations see one change: the restore's transaction, whatever it wrote (counted for
  // every statement, a large table's rewrite of one row grows dearer with every record).
  EXPECT_EQ(std::stol(server.scalar(counted)), changesBefore + 1);
  EXPECT_EQ(restored.out, "copied NAIM.db (12 records)\ncopied NALICH.DB (32 records)\n");
  EXPECT_EQ(withoutDurations(restored.err),
            "2 tables (44 records) copied from " + back + " to " + server.uri() + "\n");
  EXPECT_EQ(exported(server.uri(), "NALICH"), exported(files, "NALICH.DB"));
  EXPECT_EQ(exported(server.uri(), "NAIM"), exported(files, "NAIM.db"));
  EXPECT_EQ(run({"check", server.uri()}).status, 0);

  server.exec("DROP TABLE \"NALICH\"; DELETE FROM \"NAIM\"");
  ASSERT_EQ(run({"create", server.uri(), "NALICH", "Naim VARCHAR(20)"}).status, 0);
  auto refused = run({"restore", back, server.uri()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("other columns than the source's"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("The restore stopped at the table NALICH.DB; nothing was restored"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(server.scalar("SELECT count(*) FROM \"NAIM\""), "0");
}

// What the engine needs of a table, and the server's own index checks: said
// plainly where they cannot run, and a damaged index named where they can.
TEST(ServerCheck, NamesWhatATableLacksAndTheDamageTheServersIndexChecksFind) {
  ServerSchema server;
  if (!server.missing().empty())
    GTEST_SKIP() << server.missing();
  TempDir dir;
  std::ofstream{dir / "aliases.conf"};
  const auto dbengine = [&](const std::vector<std::string> &args) {
    return runDbengine(args, {{"DBENGINE_CONFIG", (dir / "aliases.conf").string()}});
  };
  ASSERT_EQ(dbengine({"create", server.uri(), "NAIM", "Naim VARCHAR(20) NOT NULL PRIMARY KEY"}).status, 0);
  auto sound = dbengine({"check", server.uri()});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_NE(sound.out.find("NAIM: ok\n"), std::string::npos) << sound.out;
  if (server.scalar("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'") == "0") {
    EXPECT_NE(
        sound.out.find("not installed in this database: a role that may create extensions there installs "
                       "them with CREATE EXTENSION amcheck; the indexes were checked for what the engine "
                       "needs only\n"),
        std::string::npos)
        << sound.out;
  }

  // Another program's table: no identity, no change counting, its text in a linguistic order.
  const bool linguistic =
      server.scalar("SELECT count(*) FROM pg_collation WHERE collname = 'und-x-icu'") != "0";
  server.exec(
      "CREATE TABLE \"Kassa\" (\"Den\" varchar(10)); CREATE INDEX \"Kassa$Den\" ON \"Kassa\" (\"Den\"" +
      std::string(linguistic ? " COLLATE \"und-x-icu\"" : "") + ")");
  auto lacking = dbengine({"check", server.uri()});
  EXPECT_EQ(lacking.status, 1);
  EXPECT_NE(
      lacking.out.find("Kassa: damaged: No record identity column: the engine only reads the table (dbengine "
                       "adopt adds it); No change counting: a workstation does not see another's changes "
                       "(dbengine adopt adds it)"),
      std::string::npos)
      << lacking.out;
  if (linguistic) {
    EXPECT_NE(
        lacking.out.find("; Index Kassa$Den orders Den by the collation und-x-icu, not by the bytes of its "
                         "text: the engine's orders cannot use it\n"),
        std::string::npos)
        << lacking.out;
  }
  server.exec("DROP TABLE \"Kassa\"");

  server.exec("CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public");
  // An index built after its records is written to its file directly, past the
  // server's buffers: a key overwritten there is what the server reads next.
  ASSERT_EQ(dbengine({"create", server.uri(), "T", "Naim VARCHAR(20)"}).status, 0);
  server.exec(
      "ALTER TABLE \"T\" SET (autovacuum_enabled = off); "
      "INSERT INTO \"T\" (\"Naim\") SELECT 'k' || lpad(i::text, 5, '0') FROM generate_series(1, 300) i; "
      "CREATE INDEX \"T$Naim\" ON \"T\" (\"Naim\" COLLATE \"C\" NULLS FIRST, \"dbe$id\")");
  const std::string file =
      server.scalar("SELECT current_setting('data_directory') || '/' || pg_relation_filepath('\"T$Naim\"')");
  std::fstream index(file, std::ios::in | std::ios::out | std::ios::binary);
  if (!index)
    GTEST_SKIP() << "the server's files cannot be written by this user (" << file
                 << "): run the test as root or as the server's user";
  std::stringstream bytes;
  bytes << index.rdbuf();
  const auto at = bytes.str().find("k00150");
  ASSERT_NE(at, std::string::npos);
  index.seekp(static_cast<std::streamoff>(at));
  index << "k99999";
  index.close();
  auto damaged = dbengine({"check", server.uri()});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.out.find("NAIM: ok\nT: damaged: Index T$Naim: "), std::string::npos) << damaged.out;
  EXPECT_NE(damaged.out.find("invariant violated for index \"T$Naim\""), std::string::npos) << damaged.out;

  // A role that may read the tables but not run the checks is told so, and how to allow it.
  const std::string role = "checker" + std::to_string(::getpid());
  server.exec("CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA " + server.name() + " TO " + role +
              "; GRANT SELECT ON ALL TABLES IN SCHEMA " + server.name() + " TO " + role);
  struct DropRole {
    const ServerSchema &server;
    std::string role;
    ~DropRole() { server.exec("DROP OWNED BY " + role + "; DROP ROLE " + role); }
  } dropRole{server, role};
  std::string asRole = server.uri();
  ASSERT_NE(asRole.find("&user="), std::string::npos) << asRole;
  const auto user = asRole.find("&user=") + 6;
  asRole.replace(user, asRole.find('&', user) - user, role);
  auto unchecked = dbengine({"check", asRole});
  EXPECT_NE(unchecked.out.find("This role may not run the server's index checks: GRANT EXECUTE ON FUNCTION "
                               "public.bt_index_check(regclass) TO " +
                               role +
                               " allows it; the indexes were checked for what the engine needs only\n"),
            std::string::npos)
      << unchecked.out << unchecked.err;
}

} // namespace
