// The stock grid over a long table beside a short one: Page Down a hundred
// times, Ctrl+End, a thumb released at the middle and one repaint. The grid
// holds only its visible rows, so the long table should cost about what the
// short one does (goal: within 3x, each key within 16 ms); the thumb's jump
// to a record number is reported but has no ratio goal.
//
// The tables are made with SQLite once and kept in bench-cache beside the
// build's bin folder.
#include "data/DataSource.h"
#include "data/Session.h"
#include "data/Table.h"
#include "ui/DBGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// Both figures come from the same loop: the total feeds the ratio between the tables, the worst
// single run feeds the 16 ms limit for keys.
struct Timing {
  double totalMs = 0;
  double worstMs = 0;
};

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Times each call on its own instead of the whole loop, so one slow key among 100 shows in worstMs
// even when the total looks good. With times at 0 both figures stay 0.
Timing measure(int times, const std::function<void()> &operation) {
  Timing timing;
  for (int i = 0; i < times; ++i) {
    const auto start = std::chrono::steady_clock::now();
    operation();
    const double ms = msSince(start);
    timing.totalMs += ms;
    timing.worstMs = std::max(timing.worstMs, ms);
  }
  return timing;
}

// SQLITE_ROW and SQLITE_DONE count as success because the results of sqlite3_step pass through
// here too. Anything else throws with the connection's last message, so it has to run before
// another call on db replaces that message.
void check(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(sqlite3_errmsg(db));
}

// NALICH.DB with `count` stock records, made once.
fs::path stockTable(const fs::path &cache, long count) {
  const fs::path dir = cache / ("stock-" + std::to_string(count));
  const fs::path file = dir / "NALICH.DB";
  // The final name appears through the rename at the end, so a file found here was filled and
  // indexed completely.
  if (fs::exists(file))
    return dir;
  fs::create_directories(dir);
  const fs::path partial = dir / "NALICH.DB.partial";
  // An interrupted run can leave a partial file behind, and CREATE TABLE would fail on the table
  // already in it.
  fs::remove(partial);
  sqlite3 *db = nullptr;
  check(sqlite3_open(partial.c_str(), &db), db);
  // BEGIN puts all the inserts into one transaction; otherwise SQLite would commit after every
  // row.
  check(
      sqlite3_exec(db,
                   "CREATE TABLE NALICH (Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY);"
                   "BEGIN;",
                   nullptr, nullptr, nullptr),
      db);
  sqlite3_stmt *insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO NALICH VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr), db);
  for (long i = 0; i < count; ++i) {
    char name[32];
    // Seven padded digits make text order equal number order up to 9999999: record 42 becomes
    // Товар0000042. The name takes 10 bytes of Cyrillic, 7 digits and the terminator, 18 of the 32
    // bytes.
    std::snprintf(name, sizeof name, "Товар%07ld", i);
    // The buffer lives for one pass of the loop, so SQLite is told to copy it; the literal bound
    // next needs no copy.
    sqlite3_bind_text(insert, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, "Модель", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, static_cast<int>(i % 1000));
    sqlite3_bind_double(insert, 4, static_cast<double>(i % 10000) / 4);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // Building the index once over the finished rows is cheaper than updating it at every insert.
  // Its name is the one run() passes to setIndexName.
  check(sqlite3_exec(db, "COMMIT; CREATE INDEX Naim ON NALICH (Naim);", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  // The connection is closed first, and a rename inside one directory is a single step, so no
  // half-made table gets the final name.
  fs::rename(partial, file);
  return dir;
}

struct Result {
  Timing pageDown, ctrlEnd, thumb, repaint;
};

// sendEvent returns after the widget has handled the key, so the handler's work falls inside the
// measured time, while events it merely posts do not.
void sendKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
}

// The window is declared after the table and the source, so it is destroyed before them and takes
// its child grid along.
Result run(const std::string &alias) {
  TTable table;
  table.setName("Table2");
  table.setDatabaseName(alias);
  table.setTableName("NALICH.DB");
  table.setIndexName("Naim");
  TDataSource source;
  source.setDataSet(&table);
  QWidget window;
  window.resize(680, 140);
  auto *grid = new TDBGrid(&window);
  grid->setGeometry(8, 8, 657, 120);
  grid->setReadOnly(true);
  grid->setDataSource(&source);
  table.open();
  window.show();
  // Lets the events from showing the window run now, so they are not charged to the first Page
  // Down.
  QApplication::processEvents();

  Result result;
  result.pageDown = measure(100, [&] { sendKey(grid, Qt::Key_PageDown); });
  result.ctrlEnd = measure(1, [&] { sendKey(grid, Qt::Key_End, Qt::ControlModifier); });
  QScrollBar *bar = grid->verticalScrollBar();
  const int middle = static_cast<int>(table.recordCount() / 2);
  result.thumb = measure(1, [&] {
    // Pressing, moving and releasing imitates a drag, so the grid gets the slider's pressed and
    // released signals around the move.
    bar->setSliderDown(true);
    bar->setSliderPosition(middle);
    bar->setSliderDown(false);
  });
  // The scroll position is compared with the record number directly: with 1000 records the thumb
  // must land on 500. A mismatch is printed and the run goes on.
  if (table.recNo() != middle)
    std::fprintf(stderr, "%s: the thumb went to %lld, not %d\n", alias.c_str(),
                 static_cast<long long>(table.recNo()), middle);
  result.repaint = measure(1, [&] { grid->viewport()->repaint(); });
  return result;
}

void report(const char *what, const Timing &small, const Timing &large, bool ratioGoal, bool isKey) {
  const double ratio = small.totalMs > 0 ? large.totalMs / small.totalMs : 0;
  const bool keysOk = !isKey || large.worstMs <= 16;
  std::printf("%-22s %10.3f %10.3f %7.2fx %9.3f  %s\n", what, small.totalMs, large.totalMs, ratio,
              large.worstMs, (ratioGoal && ratio > 3) || !keysOk ? "OVER GOAL" : "ok");
}

} // namespace

int main(int argc, char **argv) {
  // The last argument 0 keeps a platform the caller has already chosen, while scaling is switched
  // off regardless. Both must be set before QApplication is constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  const long large = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long small = 1000;
  const fs::path cache = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bench-cache";
  const fs::path smallDir = stockTable(cache, small);
  const fs::path largeDir = stockTable(cache, large);
  const fs::path aliases = cache / "grid-bench-aliases.conf";
  // The stream is a temporary that closes at the end of the statement, so the aliases are on disk
  // before the tables look them up.
  std::ofstream(aliases) << "SMALL=" << smallDir.string() << "\nLARGE=" << largeDir.string() << "\n";
  setenv("DBENGINE_CONFIG", aliases.c_str(), 1);

  QApplication app(argc, argv);
  const Result a = run("SMALL");
  const Result b = run("LARGE");
  Session().shutdown();

  std::printf("%-22s %10s %10s %8s %9s\n", "operation (ms)", "1e3 recs", "large", "ratio", "worst");
  report("Page Down x100", a.pageDown, b.pageDown, true, true);
  report("Ctrl+End", a.ctrlEnd, b.ctrlEnd, true, true);
  report("thumb at the middle", a.thumb, b.thumb, false, false);
  report("repaint", a.repaint, b.repaint, true, false);
  return 0;
}
