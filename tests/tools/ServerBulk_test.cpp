// The admin command's bulk work on a server, run as the program it is:
// import, export, copy, backup and restore stream their records, so that
// their round trips do not grow with the records; what they write is
// checked as before and told at its line; killed half-way, they change
// nothing; what they read is the same text as before, byte for byte.
#include "tests/support/FaultProxy.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ServerSchema.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/DbengineRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string fileText(const std::filesystem::path &file) {
  std::ostringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  return text.str();
}

// A server schema and a folder of table files: the stock table of records
// numbered from 1, one product for each hundred of them.
class ServerBulk : public testing::Test {
protected:
  void SetUp() override {
    if (!server.missing().empty() || !proxy.missing().empty())
      GTEST_SKIP() << server.missing() << proxy.missing();
    std::ofstream{home / "aliases.conf"};
    std::filesystem::create_directories(files);
    ASSERT_EQ(
        run({"create", files.string(), "NAIM.db", "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT"})
            .status,
        0);
    ASSERT_EQ(
        run({"create", files.string(), "NALICH.DB",
             "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY", "--index", "Naim=Naim"})
            .status,
        0);
  }
  ProgramResult run(const std::vector<std::string> &args) {
    return runDbengine(args, {{"DBENGINE_CONFIG", (home / "aliases.conf").string()}});
  }
  // The stock records 1 to n in the files, their CSV text as the export writes it.
  std::string fillFiles(int n) {
    SqliteFile(files / "NALICH.DB")
        .exec(
            "DELETE FROM NALICH; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(n) +
            ") INSERT INTO NALICH SELECT 'Товар ' || (i / 100), 'Модель, \"' || i || '\"', i % 100, "
            "i * 0.25 FROM n");
    SqliteFile(files / "NAIM.db")
        .exec("DELETE FROM NAIM; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(n / 100) + ") INSERT INTO NAIM SELECT 'Товар ' || i, i % 7 FROM n");
    std::string csv = "Naim,Model,Kolvo,Zena\r\n";
    for (int i = 1; i <= n; ++i) {
      std::ostringstream zena;
      zena << i * 0.25;
      csv += "Товар " + std::to_string(i / 100) + ",\"Модель, \"\"" + std::to_string(i) + "\"\"\"," +
             std::to_string(i % 100) + "," + zena.str() + "\r\n";
    }
    return csv;
  }
  std::string exported(const std::string &database, const std::string &table) {
    auto result = run({"export", database, table});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }

  ServerSchema server;
  FaultProxy proxy;
  TempDir home;
  std::filesystem::path files = home / "files";
};

// Counted by the proxy between the command and the server: each request
// after an answer is a round trip, however many records a stream carries.
TEST_F(ServerBulk, RoundTripsOfEachCommandDoNotGrowWithTheRecords) {
  auto turnsOf = [&](int records) {
    ServerSchema empty; // each size from the same start
    const std::string remote = proxy.through(empty.uri());
    const std::string csv = fillFiles(records);
    std::ofstream(home / "in.csv", std::ios::binary) << csv;
    std::ofstream(home / "naim.csv", std::ios::binary) << exported(files.string(), "NAIM.db");
    const std::string back = (home / ("back" + std::to_string(records))).string();
    const std::string again = (home / ("again" + std::to_string(records))).string();
    std::filesystem::create_directories(again);
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"copy files to the server", {"copy", files.string(), remote}},
        {"export", {"export", remote, "NALICH"}},
        {"copy the server to files", {"copy", remote, again}},
        {"backup", {"backup", remote, back}},
        {"import", {"import", remote, "NALICH", (home / "in.csv").string()}},
        {"import --replace", {"import", remote, "NALICH", (home / "in.csv").string(), "--replace"}},
        {"import --update", {"import", remote, "NAIM", (home / "naim.csv").string(), "--update"}},
        {"restore", {"restore", back, remote}},
    };
    std::map<std::string, long> turns;
    for (const auto &[name, args] : commands) {
      proxy.ask("turns");
      auto result = run(args);
      EXPECT_EQ(result.status, 0) << name << ": " << result.err;
      turns[name] = std::stol(proxy.ask("turns"));
    }
    EXPECT_EQ(exported(empty.uri(), "NALICH"), csv);
    return turns;
  };
  const auto few = turnsOf(20), many = turnsOf(3000);
  // A request sent before the answer to the one before it has come (a
  // session's last word as it closes) is one turn or two to the proxy, as
  // the chunks fall: a count may be off by one or two, never by the records.
  for (const auto &[name, count] : few) {
    SCOPED_TRACE(name);
    EXPECT_NEAR(many.at(name), count, 2);
    EXPECT_LT(count, 100);
  }
}

// The first bad record of the file is told at its line, whether the engine
// refuses its value before it is sent or the server refuses it in the
// stream (a key the table holds), in every mode; nothing is stored.
TEST_F(ServerBulk, ABadRecordInTheMiddleStoresNothingAndIsToldAtItsLine) {
  fillFiles(100);
  ASSERT_EQ(run({"copy", files.string(), server.uri()}).status, 0);
  const std::string counter = "SELECT counter FROM \"dbe$changes\" WHERE table_oid = '\"NAIM\"'::regclass";
  const std::string products = exported(server.uri(), "NAIM"), changes = server.scalar(counter);
  // Records enough that the stream goes to the server in several pieces before the bad one.
  auto withBadRecordAt = [&](int line, const std::string &bad) {
    std::string csv = "Naim,NSklad\n";
    for (int i = 2; i < 6000; ++i)
      csv += (i == line ? bad : "Новый товар " + std::to_string(i) + "," + std::to_string(i % 7)) + "\n";
    std::ofstream(home / "bad.csv", std::ios::binary) << csv;
    return (home / "bad.csv").string();
  };
  struct Case {
    const char *mode;
    const char *bad;
    const char *told;
  } cases[] = {
      {"", "Товар 0,7", "line 4000: Key violation"},
      {"", "Новый товар,70000", "line 4000, column NSklad: 70000 is not a valid value"},
      {"", "Новый товар,", "line 4000: Field 'NSklad' must have a value"},
      {"--replace", "Новый товар 2,1", "line 4000: Key violation"},
      {"--update", "Товар 0,много", "line 4000, column NSklad: 'много' is not a valid"},
  };
  server.exec("ALTER TABLE \"NAIM\" ALTER COLUMN \"NSklad\" SET NOT NULL");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.bad);
    std::vector<std::string> args{"import", server.uri(), "NAIM", withBadRecordAt(4000, c.bad)};
    if (*c.mode)
      args.push_back(c.mode);
    auto result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("bad.csv " + std::string(c.told)), std::string::npos) << result.err;
    EXPECT_EQ(exported(server.uri(), "NAIM"), products);
    EXPECT_EQ(server.scalar(counter), changes);
  }
  // Good, the file is stored whole, and the other workstations see one change, however many records.
  for (const char *mode : {"", "--update"}) {
    SCOPED_TRACE(mode);
    const long before = std::stol(server.scalar(counter));
    std::vector<std::string> args{"import", server.uri(), "NAIM", withBadRecordAt(0, "")};
    if (*mode)
      args.push_back(mode);
    auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(server.scalar("SELECT count(*) FROM \"NAIM\""), "6000");
    EXPECT_EQ(std::stol(server.scalar(counter)), before + 1);
  }
}

// Killed while the server stores the stream's records (a trigger holds it
// at the record "halfway" until the test lets it go): the transaction ends
// with the session, so nothing changed, a table the restore made included.
TEST_F(ServerBulk, AnImportCopyOrRestoreKilledHalfWayChangesNothing) {
  fillFiles(3000);
  const std::string back = (home / "back").string();
  ASSERT_EQ(run({"backup", files.string(), back}).status, 0);
  SqliteFile(std::filesystem::path(back) / "NALICH.DB")
      .exec("UPDATE NALICH SET Model = 'halfway' WHERE rowid = 1500");
  SqliteFile(files / "NALICH.DB").exec("UPDATE NALICH SET Model = 'halfway' WHERE rowid = 1500");
  std::ofstream(home / "in.csv") << exported(files.string(), "NALICH.DB");
  ASSERT_EQ(run({"copy", files.string(), server.uri(), "NALICH.DB"}).status, 0);
  server.exec(
      "DELETE FROM \"NALICH\" WHERE \"Kolvo\" > 3 OR \"Model\" = 'halfway'; "
      "CREATE FUNCTION halfway() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "PERFORM set_config('lock_timeout', '0', true); PERFORM pg_advisory_lock(28, 1); "
      "PERFORM pg_advisory_unlock(28, 1); RETURN NEW; END $$; "
      "CREATE TRIGGER halfway BEFORE INSERT ON \"NALICH\" FOR EACH ROW WHEN (NEW.\"Model\" = 'halfway') "
      "EXECUTE FUNCTION halfway()");
  const std::string before = exported(server.uri(), "NALICH");
  const std::string waiting =
      "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid = 28 AND "
      "NOT granted";
  const std::vector<std::vector<std::string>> commands = {
      {"import", server.uri(), "NALICH", (home / "in.csv").string()},
      {"copy", files.string(), server.uri(), "NALICH.DB", "--replace"},
      {"restore", back, server.uri()},
  };
  for (const auto &args : commands) {
    SCOPED_TRACE(args[0]);
    PeerProcess holder("server_session", {server.uri()});
    ASSERT_EQ(holder.ask("SELECT pg_advisory_lock(28, 1)"), "ok");
    PeerProcess command("dbengine", args);
    // The records before "halfway" are stored in the command's transaction by now.
    for (int polls = 0; server.scalar(waiting) != "1"; ++polls) {
      ASSERT_LT(polls, 3000) << "the command never reached the record halfway";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    command.kill();
    ASSERT_EQ(holder.ask("SELECT pg_advisory_unlock(28, 1)"), "ok");
    // Let go, the server finds its client gone and ends the session.
    const std::string copying = "SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                                "query LIKE '%COPY %" +
                                server.name() + "%'";
    for (int polls = 0; server.scalar(copying) != "0"; ++polls) {
      ASSERT_LT(polls, 3000) << "the killed command's session did not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(exported(server.uri(), "NALICH"), before);
    EXPECT_EQ(run({"tables", server.uri()}).out, "NALICH\n");
  }
}

// Values of every kind, as another program stored them, the awkward ones
// first, then as many as a stream carries in several pieces: exported as
// the engine exported them before it read whole tables as one stream (the
// fixtures hold that export of these statements).
TEST_F(ServerBulk, AnExportIsTheSameTextAsBeforeByteForByte) {
  ASSERT_EQ(run({"create", server.uri(), "KINDS",
                 "S VARCHAR(30), F CHAR(5), SI SMALLINT, I INTEGER, W WORD, B BIGINT, R FLOAT, M CURRENCY, "
                 "D DECIMAL(8,2), DY DATE, T TIME, TS TIMESTAMP, OK BOOLEAN, BL BLOB"})
                .status,
            0);
  const std::string columns =
      "(\"S\", \"F\", \"SI\", \"I\", \"W\", \"B\", \"R\", \"M\", \"D\", \"DY\", \"T\", "
      "\"TS\", \"OK\", \"BL\")";
  server.exec(
      "INSERT INTO \"KINDS\" " + columns +
      " VALUES (E'a,b \"c\"\\n\\t\\\\ \\r;', 'x', -32768, 2147483647, 65535, -9223372036854775808, "
      "1e300, 2990.5, 123456.78, '2024-02-29', '23:59:59', '2024-03-05 13:45:00', true, "
      "'\\x005c0a090d22'::bytea), "
      "('', 'ab  ', 0, 0, 0, 0, '-0', 0.1, -0.5, '0001-01-01', '00:00:00', '1999-12-31 23:59:59', false, "
      "''::bytea), "
      "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  for (int records : {0, 500}) {
    SCOPED_TRACE(records);
    server.exec(
        "DELETE FROM \"KINDS\" WHERE \"S\" LIKE 'Товар %'; INSERT INTO \"KINDS\" " + columns +
        " SELECT 'Товар ' || i, chr(65 + i % 26), i % 100, i, i % 65536, i::bigint * 1000003, i / 7.0, "
        "i * 0.25, i / 100.0, date '2024-01-01' + i, time '00:00:00' + i * interval '1 second', "
        "timestamp '2024-01-01' + i * interval '1 minute', i % 2 = 0, int4send(i) "
        "FROM generate_series(1, " +
        std::to_string(records) + ") i");
    const std::string fixture =
        std::string(SKLAD_TOOLS_FIXTURES) + "/kinds-on-server-" + std::to_string(records) + ".csv";
    EXPECT_EQ(exported(server.uri(), "KINDS"), fileText(fixture));
  }
}

} // namespace

// A stream from the server that fails in the middle, on either side of it:
// a record the table file refuses (a column narrower than the server's),
// or the connection lost as the records come. The command says why and
// stores nothing: the table is as it was, and a backup folder holds no
// list, so no restore takes it for a finished backup.
TEST_F(ServerBulk, AStreamFromTheServerThatFailsHalfWayStoresNothing) {
  fillFiles(3000);
  ASSERT_EQ(run({"copy", files.string(), server.uri()}).status, 0);
  const std::string narrow = (home / "narrow").string();
  std::filesystem::create_directories(narrow);
  // 'Модель, "999"' fits, 'Модель, "1000"' is one character too long: the 1000th record, some batches in.
  ASSERT_EQ(run({"create", narrow, "NALICH.DB",
                 "Naim VARCHAR(20), Model VARCHAR(13), Kolvo SMALLINT, Zena CURRENCY"})
                .status,
            0);
  for (const char *before : {"", "INSERT INTO NALICH VALUES ('Старый', 'a', 1, 1.5)"}) {
    SCOPED_TRACE(*before ? "a table with a record" : "an empty table");
    if (*before)
      SqliteFile(std::filesystem::path(narrow) / "NALICH.DB").exec(before);
    const std::string kept = exported(narrow, "NALICH.DB");
    auto result = run({"copy", server.uri(), narrow, "NALICH", "--replace"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Invalid field value. Field: Model"), std::string::npos) << result.err;
    EXPECT_EQ(exported(narrow, "NALICH.DB"), kept);
  }

  const std::string back = (home / "back").string();
  ASSERT_EQ(run({"backup", server.uri(), back}).status, 0);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(back) / "backup.tables"));
  ASSERT_EQ(proxy.ask("lose-reply COPY ("), "armed");
  auto lost = run({"backup", proxy.through(server.uri()), back});
  EXPECT_EQ(proxy.ask("fired"), "1");
  EXPECT_EQ(lost.status, 1);
  EXPECT_NE(lost.err.find("The database server cannot be reached"), std::string::npos) << lost.err;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(back) / "backup.tables"));
  // What the folder holds now is no backup of one moment: a restore refuses it.
  const std::filesystem::path restored = home / "restored";
  std::filesystem::create_directories(restored);
  auto refused = run({"restore", back, restored.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("did not finish"), std::string::npos) << refused.err;
  EXPECT_TRUE(std::filesystem::is_empty(restored));
}
