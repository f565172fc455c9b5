// The program run as a process, as the user starts it: its exit codes and
// the start-up failure box (read through SKLAD_BOX_LOG).
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Follows the link to the running test's own file, so the program is found whatever the current
// directory is. This relies on Linux's /proc.
fs::path besideThisTest(const std::string &name) {
  return fs::read_symlink("/proc/self/exe").parent_path() / name;
}

struct Outcome {
  // Stays -1 for a program that crashed, which no expected exit code equals.
  int exitCode = -1;
  std::string boxes; // the box log
  std::string output;
};

// Runs the program in a working directory with the test database's alias;
// the first paint of the main window closes it (SKLAD_FIRST_PAINT_EXIT).
Outcome run(const fs::path &program, const fs::path &workingDirectory, const TestDatabase &db) {
  // Each run logs into a directory of its own, so boxes from an earlier run cannot mix in. It has
  // to live until the log has been read below.
  const TempDir logs;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("DBENGINE_CONFIG", QString::fromStdString(db.configFile().string()));
  environment.insert("SKLAD_BOX_LOG", QString::fromStdString((logs / "boxes.log").string()));
  environment.insert("SKLAD_FIRST_PAINT_EXIT", "1");
  environment.insert("SKLAD_TEST_HARNESS", "1");
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(QString::fromStdString(workingDirectory.string()));
  process.start(QString::fromStdString(program.string()), {});
  // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
  // that returns one. The limit is 60 seconds.
  EXPECT_TRUE(process.waitForFinished(60000)) << "the program did not end";
  Outcome outcome;
  // QProcess gives a meaningful exit code only after a normal exit.
  outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  outcome.output = process.readAllStandardOutput().toStdString();
  std::ifstream log(logs / "boxes.log");
  std::stringstream text;
  // If no log file was written, nothing is inserted and the text stays empty, which is how a run
  // without boxes looks.
  text << log.rdbuf();
  outcome.boxes = text.str();
  return outcome;
}

// Notes every opening of one file while it lives.
class OpenWatch {
public:
  // Non-blocking, so that opened() returns at once when nothing has happened instead of waiting
  // for an event.
  explicit OpenWatch(const fs::path &file) : fd_(inotify_init1(IN_NONBLOCK)) {
    // The file must already exist for a watch to be set on it, so tests create the table first.
    inotify_add_watch(fd_, file.c_str(), IN_OPEN);
  }
  ~OpenWatch() { close(fd_); }
  // Reading takes the waiting events away: a second call tells only of openings since the first.
  // The kernel queues events, so asking after the program has ended is soon enough.
  bool opened() const {
    char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

private:
  int fd_;
};

// Captures the exception's class name. The pattern is anchored at the start only, so a test can
// append the message it expects after the header.
const QRegularExpression
    kFailureHeader("^BOX Application Error\nException (\\w+) in module sklad at [0-9A-F]{8}\\.\n");

class Program : public testing::Test {
protected:
  TestDatabase db;
  TempDir workingDirectory;
};
} // namespace

TEST_F(Program, StartsShowsTheWindowAndEndsWithExitCodeZero) {
  db.createProducts();
  db.addProducts({"('Молоко', 1)"});
  db.createStock();
  db.addStock({"('Молоко', 'М1', 5, 10.5)"});
  // Set after the rows are added, so that the test's own writing does not count as an opening.
  const OpenWatch stockTable(db.file("NALICH.DB"));
  const Outcome outcome = run(besideThisTest("sklad"), workingDirectory.path(), db);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(stockTable.opened());
  EXPECT_EQ(outcome.boxes, "");
  // The program prints this on its first paint, which shows that the window really appeared.
  EXPECT_NE(outcome.output.find("first-paint "), std::string::npos);
}

TEST_F(Program, WithNoEngineLibraryAnywhereShowsTheFailureBoxAndEndsWithOne) {
  db.createProducts();
  db.createStock();
  const TempDir alone;
  // The copy sits alone in its directory, so a library lying beside the built program is not
  // beside this one.
  fs::copy_file(besideThisTest("sklad"), alone / "sklad");
  // Nor may the library path lead to it (the sanitizer run sets one).
  const QByteArray libraryPath = qgetenv("LD_LIBRARY_PATH");
  // run() takes over this process's environment, so the variable is removed here and restored
  // right after the run for the later tests.
  qunsetenv("LD_LIBRARY_PATH");
  const Outcome outcome = run(alone / "sklad", workingDirectory.path(), db);
  if (!libraryPath.isEmpty())
    qputenv("LD_LIBRARY_PATH", libraryPath);
  EXPECT_EQ(outcome.exitCode, 1);
  // Runs through to the closing END with nothing after it, so a second box in the log would fail
  // the match.
  EXPECT_TRUE(QRegularExpression(kFailureHeader.pattern() +
                                 "An error occurred while attempting to initialize the database engine "
                                 "\\(error \\$2108\\)\\.\nEND\n$")
                  .match(QString::fromStdString(outcome.boxes))
                  .hasMatch())
      << outcome.boxes;
  // rfind with position 0 looks only at the very start, which makes it a prefix test.
  EXPECT_TRUE(outcome.boxes.rfind("BOX Application Error\nException EDBEngineError in module sklad at ", 0) ==
              0);
  EXPECT_EQ(outcome.output.find("first-paint"), std::string::npos); // the window was never shown
}

// Shows the order of the start-up: the product table is opened first, and its failure ends the
// program before the stock table is touched. The watch proves this from outside, without asking
// the program.
TEST_F(Program, WithTheProductTableMissingNeverOpensTheStockTable) {
  db.createStock();
  const OpenWatch stockTable(db.file("NALICH.DB"));
  const Outcome outcome = run(besideThisTest("sklad"), workingDirectory.path(), db);
  EXPECT_EQ(outcome.exitCode, 1);
  const auto header = kFailureHeader.match(QString::fromStdString(outcome.boxes));
  ASSERT_TRUE(header.hasMatch()) << outcome.boxes;
  EXPECT_EQ(header.captured(1), "EDBEngineError");
  EXPECT_NE(outcome.boxes.find("NAIM.db"), std::string::npos) << outcome.boxes;
  EXPECT_NE(outcome.boxes.find(".\nEND\n"), std::string::npos) << outcome.boxes;
  EXPECT_FALSE(stockTable.opened());
  EXPECT_EQ(outcome.output.find("first-paint"), std::string::npos);
}

// The counterpart of the test above: here the box must name the stock table, so opening the
// product table did not fail.
TEST_F(Program, WithTheStockTableMissingReportsItAfterTheProductTableOpened) {
  db.createProducts();
  const Outcome outcome = run(besideThisTest("sklad"), workingDirectory.path(), db);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_TRUE(kFailureHeader.match(QString::fromStdString(outcome.boxes)).hasMatch()) << outcome.boxes;
  EXPECT_NE(outcome.boxes.find("NALICH.DB"), std::string::npos) << outcome.boxes;
}

TEST_F(Program, TwoCopiesRunSideBySide) {
  db.createProducts();
  db.createStock();
  // The first copy is not told to exit at its first paint, so it goes on running until it is
  // terminated below.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("DBENGINE_CONFIG", QString::fromStdString(db.configFile().string()));
  QProcess first;
  first.setProcessEnvironment(environment);
  first.start(QString::fromStdString(besideThisTest("sklad").string()), {});
  ASSERT_TRUE(first.waitForStarted());
  // The second copy starts, shows its window and ends while the first still runs.
  EXPECT_EQ(run(besideThisTest("sklad"), workingDirectory.path(), db).exitCode, 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  // Waits for the first copy to end, so that it no longer uses the test database when the fixture
  // removes it.
  first.waitForFinished(60000);
}
