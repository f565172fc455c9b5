// The engine's operations on stock tables of 10^3 to 10^6 records, each
// beside the plain SQLite statement that does the same work (the floor),
// with the ratio, and the peak memory of each size. Each size runs in a
// child process of its own so that its peak memory is its own. Tables are
// generated once and kept under the build directory.
//
// Usage: engine-bench [records...]   (default: 1000 10000 100000 1000000)
//        engine-bench --size N         (1000 beside N)
#include "dbengine.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

const dbe_api &api() { return *dbe_get_api(DBE_API_VERSION); }

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "engine-bench: %s failed\n", what);
    std::exit(1);
  }
}

void checkSql(sqlite3 *db, int rc, const char *what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    std::fprintf(stderr, "engine-bench: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// -- The tables -------------------------------------------------------------

const char *const kProducts[] = {"Молоко", "Кефир",   "Сметана", "Творог",  "Сыр",     "Масло",   "Хлеб",
                                 "Батон",  "Сахар",   "Соль",    "Мука",    "Рис",     "Гречка",  "Макароны",
                                 "Чай",    "Кофе",    "Колбаса", "Сосиски", "Печенье", "Конфеты", "Яблоки",
                                 "Груши",  "Морковь", "Лук",     "Капуста"};
const char *const kKinds[] = {"",        " детское", " домашнее", " фермер", " отборное", " ГОСТ",
                              " эконом", " люкс",    " весовое",  " пачка",  " местное",  " импорт"};

// A few hundred product names, some in upper case, as a shop's list has them.
std::vector<std::string> productNames() {
  std::vector<std::string> names;
  for (const char *product : kProducts)
    for (const char *kind : kKinds)
      names.push_back(std::string(product) + kind);
  return names;
}

std::filesystem::path buildDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

std::filesystem::path tableDirectory(long records) {
  return buildDirectory() / "bench-data" / ("stock-" + std::to_string(records));
}

// Makes the stock table of a size unless it is there already.
void generate(long records) {
  std::filesystem::path directory = tableDirectory(records);
  std::filesystem::path file = directory / "NALICH.DB";
  if (std::filesystem::exists(directory / "complete"))
    return;
  std::filesystem::create_directories(directory);
  std::filesystem::remove(file);
  sqlite3 *db = nullptr;
  checkSql(db, sqlite3_open(file.c_str(), &db), "create table file");
  checkSql(
      db,
      sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL;"
                   "CREATE TABLE NALICH (Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY);"
                   "CREATE INDEX Naim ON NALICH (Naim); BEGIN;",
                   nullptr, nullptr, nullptr),
      "create table");
  sqlite3_stmt *insert = nullptr;
  checkSql(db, sqlite3_prepare_v2(db, "INSERT INTO NALICH VALUES (?, ?, ?, ?)", -1, &insert, nullptr),
           "prepare");
  auto names = productNames();
  uint64_t seed = 12345;
  auto next = [&] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  for (long i = 0; i < records; ++i) {
    const std::string &name = names[next() % names.size()];
    std::string model = "Модель " + std::to_string(next() % 100000);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, model.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, static_cast<int>(next() % 1000));
    sqlite3_bind_double(insert, 4, static_cast<double>(next() % 100000) / 100.0);
    checkSql(db, sqlite3_step(insert), "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  checkSql(db, sqlite3_exec(db, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr), "commit");
  sqlite3_close(db);
  std::ofstream(directory / "complete") << records << "\n";
}

// -- Plain statements -------------------------------------------------------

// A prepared statement of the plain connection, reset after every use.
class Plain {
public:
  Plain(sqlite3 *db, const char *sql) : db_(db) {
    checkSql(db, sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr), sql);
  }
  ~Plain() { sqlite3_finalize(stmt_); }
  sqlite3_stmt *operator*() { return stmt_; }
  bool step() {
    int rc = sqlite3_step(stmt_);
    checkSql(db_, rc, "step");
    return rc == SQLITE_ROW;
  }
  void reset() { sqlite3_reset(stmt_); }

private:
  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
};

// The position a plain program keeps: the current row's name and row id.
struct Key {
  std::string naim;
  int64_t rowid = 0;
};

// What a program using SQLite alone does for a relative move: the rows of
// the same name after the row id, then the names after it; every row's
// values are read as the engine reads them.
class PlainWalker {
public:
  explicit PlainWalker(sqlite3 *db)
      : same_(db, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE Naim = ? AND rowid > ? "
                  "ORDER BY rowid LIMIT ?"),
        after_(db, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE Naim > ? ORDER BY Naim, rowid "
                   "LIMIT ?") {}

  int walk(Key &key, int n) {
    int passed = 0;
    sqlite3_bind_text(*same_, 1, key.naim.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(*same_, 2, key.rowid);
    sqlite3_bind_int(*same_, 3, n);
    while (passed < n && same_.step())
      take(*same_, key, ++passed);
    same_.reset();
    if (passed < n) {
      sqlite3_bind_text(*after_, 1, key.naim.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(*after_, 2, n - passed);
      while (passed < n && after_.step())
        take(*after_, key, ++passed);
      after_.reset();
    }
    return passed;
  }

private:
  static void take(sqlite3_stmt *s, Key &key, int) {
    key.rowid = sqlite3_column_int64(s, 0);
    key.naim = reinterpret_cast<const char *>(sqlite3_column_text(s, 1));
    volatile double sink = sqlite3_column_double(s, 4) + sqlite3_column_int(s, 3);
    (void)sink;
    volatile const unsigned char *model = sqlite3_column_text(s, 2);
    (void)model;
  }
  Plain same_, after_;
};

Key firstKey(Plain &statement) {
  Key key;
  if (statement.step()) {
    key.rowid = sqlite3_column_int64(*statement, 0);
    key.naim = reinterpret_cast<const char *>(sqlite3_column_text(*statement, 1));
  }
  statement.reset();
  return key;
}

// -- Measuring --------------------------------------------------------------

// The median time of one run of work, in microseconds.
double measure(int runs, const std::function<void()> &work) {
  std::vector<double> times;
  work(); // warm
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Result {
  std::string operation;
  double engine = 0;
  double plain = 0;
};

// Everything one size measures, written to a pipe as lines
// "operation<TAB>engine<TAB>plain" and "peak<TAB>kilobytes".
void measureSize(long records, FILE *out) {
  std::filesystem::path directory = tableDirectory(records);
  std::string file = (directory / "NALICH.DB").string();
  std::vector<Result> results;
  auto names = productNames();
  const std::string exactName = names[names.size() / 3];
  const char *const prefix = "мОЛОКО ф"; // matches "Молоко фермер" in another case
  const char *const plainPrefix = "Молоко ф";

  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;
  dbe_cursor *cursor = nullptr;
  dbe_record *record = nullptr;
  check(api().engine_open(&engine) == DBE_OK, "engine_open");
  check(api().database_open(engine, directory.c_str(), &database) == DBE_OK, "database_open");

  sqlite3 *db = nullptr;
  checkSql(db, sqlite3_open(file.c_str(), &db), "open");
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  Plain first(db, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH ORDER BY Naim, rowid LIMIT 1");
  Plain last(db, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH ORDER BY Naim DESC, rowid DESC LIMIT 1");
  Plain offset(db,
               "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH ORDER BY Naim, rowid LIMIT 1 OFFSET ?");
  Plain exact(
      db, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE Naim = ? ORDER BY Naim, rowid LIMIT 1");
  Plain atLeast(
      db, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE Naim >= ? ORDER BY Naim, rowid LIMIT 1");
  Plain count(db, "SELECT count(*) FROM NALICH");
  Plain insert(db, "INSERT INTO NALICH VALUES (?, ?, ?, ?)");
  Plain update(db, "UPDATE NALICH SET Naim = ?, Model = ?, Kolvo = ?, Zena = ? WHERE rowid = ?");
  PlainWalker walker(db);

  auto openCursor = [&] {
    check(api().cursor_open(database, "NALICH.DB", DBE_OPEN_READ_WRITE, &cursor) == DBE_OK, "cursor_open");
    check(api().cursor_set_index(cursor, "Naim") == DBE_OK, "set_index");
    check(api().cursor_first(cursor, nullptr) == DBE_OK, "first");
  };
  auto readCurrent = [&] { check(api().cursor_read(cursor, record) == DBE_OK, "read"); };
  auto add = [&](const char *operation, double engineTime, double plainTime) {
    results.push_back({operation, engineTime, plainTime});
  };

  // The first count of a cursor counts the table; later ones are cached.
  int64_t n = 0;
  std::vector<double> firstCounts;
  for (int i = 0; i < 5; ++i) {
    openCursor();
    auto start = Clock::now();
    check(api().cursor_count(cursor, &n) == DBE_OK, "count");
    firstCounts.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    api().cursor_close(cursor);
  }
  std::sort(firstCounts.begin(), firstCounts.end());
  add("first record count", firstCounts[2], measure(5, [&] {
        count.step();
        count.reset();
      }));

  add("open",
      measure(20,
              [&] {
                openCursor();
                api().cursor_close(cursor);
              }),
      measure(20, [&] {
        sqlite3 *other = nullptr;
        sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(other,
                           "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH ORDER BY Naim, rowid LIMIT 1",
                           -1, &s, nullptr);
        sqlite3_step(s);
        sqlite3_finalize(s);
        sqlite3_close(other);
      }));

  openCursor();
  check(api().record_new(cursor, &record) == DBE_OK, "record_new");
  // The first count starts the position sketch on another thread; what
  // follows measures the cursor once it is built (a scan of the index).
  Plain scan(db, "SELECT rowid, Naim FROM NALICH ORDER BY Naim, rowid");
  add("index scan (the sketch's build)", 0, measure(1, [&] {
        while (scan.step()) {
        }
        scan.reset();
      }));
  api().cursor_count(cursor, &n);
  usleep(static_cast<useconds_t>(50000 + records / 2));
  add("first",
      measure(200,
              [&] {
                api().cursor_first(cursor, nullptr);
                readCurrent();
              }),
      measure(200, [&] { firstKey(first); }));
  add("last",
      measure(200,
              [&] {
                api().cursor_last(cursor, nullptr);
                readCurrent();
              }),
      measure(200, [&] { firstKey(last); }));

  Key key;
  // Relative moves from the first record; one that reaches the end goes on
  // from the first again, so that every size passes as many records.
  auto engineMoves = [&](int moves, int by) {
    api().cursor_first(cursor, nullptr);
    for (int i = 0; i < moves; ++i) {
      int64_t moved = 0;
      api().cursor_move(cursor, by, &moved);
      if (moved < by)
        api().cursor_first(cursor, nullptr);
      readCurrent();
    }
  };
  auto plainMoves = [&](int moves, int by) {
    key = firstKey(first);
    for (int i = 0; i < moves; ++i)
      if (walker.walk(key, by) < by)
        key = firstKey(first);
  };
  add("next x1000", measure(9, [&] { engineMoves(1000, 1); }), measure(9, [&] { plainMoves(1000, 1); }));
  add("100 moves by 20", measure(9, [&] { engineMoves(100, 20); }), measure(9, [&] { plainMoves(100, 20); }));
  std::vector<dbe_record *> page(20);
  for (auto &pageRecord : page)
    check(api().record_new(cursor, &pageRecord) == DBE_OK, "record_new");
  add("page of 20 (fetch)",
      measure(200,
              [&] {
                int fetched = 0;
                api().cursor_fetch(cursor, 1, 20, page.data(), &fetched);
              }),
      measure(200, [&] {
        Key at = key;
        walker.walk(at, 20);
      }));

  add("go to middle record number",
      measure(5,
              [&] {
                int found = 0;
                api().cursor_goto_number(cursor, records / 2, &found);
                readCurrent();
              }),
      measure(5, [&] {
        sqlite3_bind_int64(*offset, 1, records / 2 - 1);
        firstKey(offset);
      }));
  // Numbers all over the table, so that no answer is one kept from before.
  int spread = 0;
  auto nextNumber = [&] { return 1 + (records - 1) * (++spread % 7) / 6; };
  add("go to a record number",
      measure(21,
              [&] {
                int found = 0;
                api().cursor_goto_number(cursor, nextNumber(), &found);
                readCurrent();
              }),
      measure(7, [&] {
        sqlite3_bind_int64(*offset, 1, nextNumber() - 1);
        firstKey(offset);
      }));
  // A jump by key, then its record number: the plain statement counts the
  // names before it by the index.
  Plain before(db, "SELECT count(*) FROM NALICH WHERE Naim < ?");
  int jump = 0;
  add("record number after a jump",
      measure(21,
              [&] {
                int found = 0;
                const std::string &name = names[(++jump * 7) % names.size()];
                api().cursor_locate(cursor, 0, name.c_str(), DBE_LOCATE_EXACT, &found);
                int64_t number = 0;
                api().cursor_number(cursor, &number);
              }),
      measure(21, [&] {
        const std::string &name = names[(++jump * 7) % names.size()];
        sqlite3_bind_text(*exact, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        firstKey(exact);
        sqlite3_bind_text(*before, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        before.step();
        before.reset();
      }));
  add("locate exact",
      measure(200,
              [&] {
                int found = 0;
                api().cursor_locate(cursor, 0, exactName.c_str(), DBE_LOCATE_EXACT, &found);
                check(found, "locate exact");
                readCurrent();
              }),
      measure(200, [&] {
        sqlite3_bind_text(*exact, 1, exactName.c_str(), -1, SQLITE_TRANSIENT);
        firstKey(exact);
      }));
  add("locate prefix",
      measure(200,
              [&] {
                int found = 0;
                api().cursor_locate(cursor, 0, prefix, DBE_LOCATE_PREFIX_NOCASE, &found);
                check(found, "locate prefix");
                readCurrent();
              }),
      measure(200, [&] {
        sqlite3_bind_text(*atLeast, 1, plainPrefix, -1, SQLITE_TRANSIENT);
        firstKey(atLeast);
      }));
  add("record count", measure(200, [&] { api().cursor_count(cursor, &n); }), measure(3, [&] {
        count.step();
        count.reset();
      }));

  // Writes: each inserted record is deleted again, untimed, afterwards.
  auto setText = [&](int column, const char *text) {
    dbe_value v{};
    v.text = text;
    v.length = std::strlen(text);
    api().record_set(record, column, &v);
  };
  auto setNumber = [&](int column, int64_t integer, double number) {
    dbe_value v{};
    v.integer = integer;
    v.number = number;
    api().record_set(record, column, &v);
  };
  add("insert and post",
      measure(30,
              [&] {
                api().record_clear(record);
                setText(0, "Молоко фермер");
                setText(1, "Новая модель");
                setNumber(2, 5, 0);
                setNumber(3, 0, 12.5);
                check(api().cursor_insert(cursor, record) == DBE_OK, "insert");
              }),
      measure(30, [&] {
        sqlite3_bind_text(*insert, 1, "Молоко фермер", -1, SQLITE_STATIC);
        sqlite3_bind_text(*insert, 2, "Новая модель", -1, SQLITE_STATIC);
        sqlite3_bind_int(*insert, 3, 5);
        sqlite3_bind_double(*insert, 4, 12.5);
        insert.step();
        insert.reset();
      }));
  sqlite3_exec(db, "DELETE FROM NALICH WHERE Model = 'Новая модель'", nullptr, nullptr, nullptr);

  int found = 0;
  api().cursor_locate(cursor, 0, exactName.c_str(), DBE_LOCATE_EXACT, &found);
  sqlite3_bind_text(*exact, 1, exactName.c_str(), -1, SQLITE_TRANSIENT);
  Key target = firstKey(exact);
  Plain byRowid(db, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE rowid = ?");
  int quantity = 0;
  add("modify and post",
      measure(30,
              [&] {
                check(api().cursor_lock(cursor, record) == DBE_OK, "lock");
                setNumber(2, ++quantity % 1000, 0);
                check(api().cursor_modify(cursor, record) == DBE_OK, "modify");
              }),
      measure(30, [&] {
        // Read the record again, then store it changed.
        sqlite3_bind_int64(*byRowid, 1, target.rowid);
        byRowid.step();
        std::string model = reinterpret_cast<const char *>(sqlite3_column_text(*byRowid, 2));
        double price = sqlite3_column_double(*byRowid, 4);
        byRowid.reset();
        sqlite3_bind_text(*update, 1, target.naim.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(*update, 2, model.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(*update, 3, ++quantity % 1000);
        sqlite3_bind_double(*update, 4, price);
        sqlite3_bind_int64(*update, 5, target.rowid);
        update.step();
        update.reset();
      }));

  for (auto *pageRecord : page)
    api().record_free(pageRecord);
  api().record_free(record);
  api().cursor_close(cursor);
  api().database_close(database);
  api().engine_close(engine);
  sqlite3_close(db);

  for (const auto &r : results)
    std::fprintf(out, "%s\t%f\t%f\n", r.operation.c_str(), r.engine, r.plain);
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      std::fprintf(out, "peak\t%ld\n", std::atol(line.c_str() + 6));
  std::fflush(out);
}

struct SizeReport {
  std::vector<Result> results;
  double peakMb = 0;
};

// Runs one size in a child process and reads what it measured.
SizeReport runChild(long records) {
  int pipeEnds[2];
  check(pipe(pipeEnds) == 0, "pipe");
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    FILE *out = fdopen(pipeEnds[1], "w");
    measureSize(records, out);
    std::fclose(out);
    _exit(0);
  }
  close(pipeEnds[1]);
  SizeReport report;
  FILE *in = fdopen(pipeEnds[0], "r");
  char line[512];
  while (std::fgets(line, sizeof line, in)) {
    std::string text(line);
    auto tab = text.find('\t');
    if (tab == std::string::npos)
      continue;
    std::string name = text.substr(0, tab);
    if (name == "peak") {
      report.peakMb = std::atof(text.c_str() + tab + 1) / 1024.0;
      continue;
    }
    Result r;
    r.operation = name;
    std::sscanf(text.c_str() + tab + 1, "%lf\t%lf", &r.engine, &r.plain);
    report.results.push_back(r);
  }
  std::fclose(in);
  int status = 0;
  waitpid(child, &status, 0);
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "measuring child");
  return report;
}

void runGenerator(long records) {
  pid_t child = fork();
  if (child == 0) {
    generate(records);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "generating the table");
}

bool isRelativeMove(const std::string &operation) {
  return operation == "next x1000" || operation == "100 moves by 20";
}

bool growsByNature(const std::string &operation) {
  return operation == "first record count" || operation == "index scan (the sketch's build)";
}
} // namespace

int main(int argc, char **argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
      sizes = {1000, std::atol(argv[++i])};
    else
      sizes.push_back(std::atol(argv[i]));
  }
  if (sizes.empty())
    sizes = {1000, 10000, 100000, 1000000};

  std::map<long, SizeReport> reports;
  for (long records : sizes) {
    runGenerator(records);
    reports[records] = runChild(records);
    const SizeReport &report = reports[records];
    std::printf("\n%ld records (peak memory %.1f MB)\n", records, report.peakMb);
    std::printf("%-28s %14s %14s %8s\n", "operation", "engine us", "plain us", "ratio");
    for (const auto &r : report.results)
      std::printf("%-28s %14.1f %14.1f %8.2f\n", r.operation.c_str(), r.engine, r.plain,
                  r.plain > 0 ? r.engine / r.plain : 0.0);
  }

  const SizeReport &small = reports.begin()->second;
  const SizeReport &large = reports.rbegin()->second;
  double worstMove = 0, growth = 0;
  for (size_t i = 0; i < large.results.size(); ++i) {
    const Result &r = large.results[i];
    if (isRelativeMove(r.operation) && r.plain > 0)
      worstMove = std::max(worstMove, r.engine / r.plain);
    if (!growsByNature(r.operation) && i < small.results.size() && small.results[i].engine > 0)
      growth = std::max(growth, r.engine / small.results[i].engine);
  }
  std::printf("\nsummary: worst-move-ratio=%.2f size-growth=%.2f memory-growth-mb=%.1f\n", worstMove, growth,
              large.peakMb - small.peakMb);
  return 0;
}
