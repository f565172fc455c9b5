// Start-up of the real program: from the moment the process is started to
// the first complete paint of its main window, which the program reports
// through SKLAD_FIRST_PAINT_EXIT, over a stock table of 10^3 records and
// one of 10^6 side by side. Goal: 10^6 within 1.5 times 10^3, under 300 ms.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {
// Read once before main starts. The started program is expected in this directory, and the
// generated tables go beside it.
const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

// A failing statement ends the whole benchmark with status 1, so callers go on without checking a
// result.
void exec(sqlite3 *db, const std::string &sql) {
  char *error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "startup-bench: %s\n", error ? error : "SQLite failed");
    std::exit(1);
  }
}

// The alias directory with both tables, made once and kept in the build directory.
fs::path database(long stockRecords) {
  const fs::path directory = kBin.parent_path() / "bench-data" / ("startup-" + std::to_string(stockRecords));
  // The marker is written after both tables and the alias file. Without it the run that made the
  // directory did not finish, and the tables are built again.
  if (fs::exists(directory / "ready"))
    return directory;
  fs::create_directories(directory / "FIRMA");
  // Tables left by an unfinished run would make the CREATE TABLE statements below fail.
  fs::remove(directory / "FIRMA" / "NAIM.db");
  fs::remove(directory / "FIRMA" / "NALICH.DB");
  sqlite3 *db = nullptr;
  sqlite3_open((directory / "FIRMA" / "NAIM.db").c_str(), &db);
  exec(db,
       "PRAGMA journal_mode=WAL; CREATE TABLE NAIM (Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT);"
       "BEGIN");
  for (int i = 0; i < 300; ++i)
    exec(db,
         "INSERT INTO NAIM VALUES ('Товар " + std::to_string(1000 + i) + "', " + std::to_string(i % 9) + ")");
  exec(db, "COMMIT");
  sqlite3_close(db);

  sqlite3_open((directory / "FIRMA" / "NALICH.DB").c_str(), &db);
  exec(db, "PRAGMA journal_mode=WAL;"
           "CREATE TABLE NALICH (Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY);"
           "CREATE INDEX Naim ON NALICH (Naim); BEGIN");
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO NALICH VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  for (long i = 0; i < stockRecords; ++i) {
    // 7919 shares no factor with 300, so any 300 records in a row use all 300 products in
    // scattered order: records 0, 1, 2 and 3 get 1000, 1119, 1238 and 1057. Each of these names
    // exists in NAIM.
    const std::string product = "Товар " + std::to_string(1000 + (i * 7919) % 300);
    const std::string model = "Модель " + std::to_string(i);
    sqlite3_bind_text(insert, 1, product.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, model.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, static_cast<int>(i % 500));
    sqlite3_bind_double(insert, 4, static_cast<double>(i % 10000) / 4);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec(db, "COMMIT");
  sqlite3_close(db);
  std::ofstream(directory / "aliases.conf") << "FIRMA=" << (directory / "FIRMA").string() << "\n";
  std::ofstream(directory / "ready") << stockRecords << "\n";
  return directory;
}

// One start of the program: milliseconds from the spawn to the first paint.
double startOnce(const fs::path &directory) {
  // The child gets this process's environment through environ, so the alias file must be set
  // before the spawn.
  setenv("DBENGINE_CONFIG", (directory / "aliases.conf").c_str(), 1);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe, its copy of the read end is closed, and its
  // error output is dropped.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string program = (kBin / "sklad").string();
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  // Taken before the spawn, so creating the process counts as part of the start.
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "startup-bench: cannot start %s\n", program.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the loop below would never see the end of the output.
  close(pipeEnds[1]);
  std::string output;
  char buffer[256];
  // Reads until the child's side is closed, and does so before waitpid, so a child with much
  // output cannot block on a full pipe.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long paintedAt = 0;
  // A start counts when the program exited normally with status 0 and its output begins with the
  // first-paint line and a number.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(output.c_str(), "first-paint %lld", &paintedAt) != 1) {
    std::fprintf(stderr, "startup-bench: the program did not show its window (%s)\n", output.c_str());
    std::exit(1);
  }
  const auto startedAt =
      std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
  // The subtraction needs the program to report steady-clock nanoseconds, which on Linux share one
  // origin across processes. From 5000000000 to 5120000000 gives 120 ms.
  return static_cast<double>(paintedAt - startedAt) / 1e6;
}

// The median keeps one disturbed start from moving the result. Nine runs give index 4, the fifth
// value; an even count would take the upper of the two middle ones. runs must be at least 1.
double medianStart(const fs::path &directory, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i)
    times.push_back(startOnce(directory));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}
} // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Set here once and inherited by each program that startOnce spawns.
  setenv("SKLAD_FIRST_PAINT_EXIT", "1", 1);
  setenv("SKLAD_TEST_HARNESS", "1", 1);
  const fs::path small = database(1000), large = database(1000000);
  startOnce(small); // warms the file cache
  startOnce(large);
  const int runs = 9;
  const double smallMs = medianStart(small, runs), largeMs = medianStart(large, runs);
  std::printf("%-36s %10s\n", "start to first paint (median of 9)", "ms");
  std::printf("%-36s %10.1f\n", "stock table of 10^3 records", smallMs);
  std::printf("%-36s %10.1f\n", "stock table of 10^6 records", largeMs);
  // 160 ms against 200 ms prints 1.25. The goals are text beside the figures; missing them does
  // not change the exit status.
  std::printf("%-36s %10.2f   goal <= 1.50\n", "ratio 10^6 / 10^3", largeMs / smallMs);
  std::printf("%-36s %10s   goal < 300 ms\n", "10^6 within goal", largeMs < 300 ? "yes" : "no");
  return 0;
}
