// A stream of records into a table file, run as the program it is: into an
// empty table nobody else has open it is written straight into the file,
// and however it ends, the table is whole, in the write-ahead log, and
// readable by every command.
#include "tests/support/PeerProcess.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/DbengineRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

constexpr const char *kHeader = "Naim,Model,Kolvo,Zena\r\n";

class TableFileStream : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(
        run({"create", dir.path().string(), "NALICH.DB",
             "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY", "--index", "Naim=Naim"})
            .status,
        0);
  }
  ProgramResult run(const std::vector<std::string> &args,
                    const std::map<std::string, std::string> &env = {}) {
    return runDbengine(args, env);
  }
  std::string exported() {
    auto result = run({"export", dir.path().string(), "NALICH.DB", "-"});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }
  std::string journalMode() { return SqliteFile(table).scalar("PRAGMA journal_mode"); }
  static std::string line(int i) {
    return "Товар " + std::to_string(i) + ",Модель " + std::to_string(i) + ",1,2.5";
  }

  TempDir dir;
  std::filesystem::path table = dir / "NALICH.DB";
};

// Records enough that pages reach the disk before the end: killed then, the
// next command puts the table back as it was, a reading one too.
TEST_F(TableFileStream, KilledHalfWayTheTableIsEmptyAgainForEveryCommand) {
  PeerProcess import("dbengine", {"import", dir.path().string(), "NALICH.DB", "-"});
  import.send("Naim,Model,Kolvo,Zena");
  for (int i = 1; i <= 100000; ++i)
    import.send(line(i));
  // It waits for more input now, its records written but not committed.
  auto written = [&] {
    std::error_code none;
    auto size = [&](const std::string &suffix) {
      auto bytes = std::filesystem::file_size(table.string() + suffix, none);
      return none ? 0 : bytes;
    };
    return size("") + size("-wal") > (1u << 20);
  };
  for (int polls = 0; !written(); ++polls) {
    ASSERT_LT(polls, 3000) << "the import never wrote its records";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  import.kill();
  EXPECT_EQ(exported(), kHeader);
  EXPECT_FALSE(std::filesystem::exists(table.string() + "-journal"));
  std::ofstream(dir / "one.csv") << kHeader << line(1) << "\r\n";
  auto again = run({"import", dir.path().string(), "NALICH.DB", (dir / "one.csv").string()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(exported(), kHeader + line(1) + "\r\n");
  EXPECT_EQ(journalMode(), "wal");
}

// Whether the table is free or another program has it open (then the stream
// waits for nobody, which a wait as long as the test's would show), it ends
// stored whole, in the log; and a stream that fails stores nothing.
TEST_F(TableFileStream, EndsInTheLogWhetherAnotherProgramHasTheTableOpenOrNot) {
  std::string csv = kHeader;
  for (int i = 1; i <= 3000; ++i)
    csv += line(i) + "\r\n";
  std::ofstream(dir / "good.csv") << csv;
  std::ofstream(dir / "bad.csv") << csv << "Товар,Модель,много,1\r\n";
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "another program has it open" : "free");
    std::optional<SqliteFile> other;
    if (shared)
      other.emplace(table);
    auto failed = run({"import", dir.path().string(), "NALICH.DB", (dir / "bad.csv").string()},
                      {{"DBENGINE_BUSY_TIMEOUT_MS", "3600000"}});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("line 3002, column Kolvo"), std::string::npos) << failed.err;
    EXPECT_EQ(exported(), kHeader);
    auto imported = run({"import", dir.path().string(), "NALICH.DB", (dir / "good.csv").string()},
                        {{"DBENGINE_BUSY_TIMEOUT_MS", "3600000"}});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(exported(), csv);
    if (shared) {
      EXPECT_EQ(other->scalar("SELECT count(*) FROM NALICH"), "3000");
    }
    EXPECT_EQ(journalMode(), "wal");
    EXPECT_FALSE(std::filesystem::exists(table.string() + "-journal"));
    SqliteFile(table).exec("DELETE FROM NALICH");
  }
}

// Records go in by many at once: a key the table holds already is told at
// its own line wherever it stands among them (the first, inside a later
// group, the last of a group that ends the file), and nothing is stored.
TEST_F(TableFileStream, AKeyViolationAnywhereInTheStreamIsToldAtItsLine) {
  ASSERT_EQ(run({"create", dir.path().string(), "NAIM.db",
                 "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT"})
                .status,
            0);
  SqliteFile(dir / "NAIM.db").exec("INSERT INTO NAIM VALUES ('Товар 0', 1)");
  for (int twice : {1, 200, 1000}) {
    SCOPED_TRACE(twice);
    std::string csv = "Naim,NSklad\n";
    for (int i = 1; i <= 1000; ++i)
      csv += "Товар " + std::to_string(i == twice ? 0 : i) + ",1\n";
    std::ofstream(dir / "products.csv") << csv;
    auto result = run({"import", dir.path().string(), "NAIM.db", (dir / "products.csv").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("products.csv line " + std::to_string(twice + 1) + ": Key violation"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(SqliteFile(dir / "NAIM.db").scalar("SELECT count(*) FROM NAIM"), "1");
  }
}

// A blank value of a column with a default takes the default; records that
// give it and records that leave it blank may come in any order.
TEST_F(TableFileStream, ABlankValueTakesTheColumnsDefaultAmongRecordsThatGiveIt) {
  ASSERT_EQ(run({"create", dir.path().string(), "KOLVO.DB", "N INTEGER, K SMALLINT DEFAULT 7"}).status, 0);
  std::string csv = "N,K\n", expected;
  for (int i = 1; i <= 300; ++i) {
    const bool blank = i % 3 == 0 || (i > 100 && i < 200);
    csv += std::to_string(i) + "," + (blank ? "" : "1") + "\n";
    expected += std::to_string(i) + "|" + (blank ? "7" : "1") + "\n";
  }
  std::ofstream(dir / "kolvo.csv") << csv;
  auto result = run({"import", dir.path().string(), "KOLVO.DB", (dir / "kolvo.csv").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string stored;
  for (const auto &row : SqliteFile(dir / "KOLVO.DB").rows("SELECT N, K FROM KOLVO ORDER BY rowid"))
    stored += row[0] + "|" + row[1] + "\n";
  EXPECT_EQ(stored, expected);
}

} // namespace
