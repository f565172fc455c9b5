// The real main window, built offscreen from its definition over generated
// tables of three sizes (products/stock records: 300/10^3, 10^5/10^6 and
// 10^6/10^6), timing what a user does: start-up to the first paint, moves in
// the lower grid, the thumb, type-ahead in the closed combo box, opening its
// list, editing, posting and cancelling a stock record. Each action, painting
// included, beside the smallest size with the ratio, the round trips to the
// server its worst step made, and the peak memory of each size (each size
// runs in a child process of its own). Goals, reported and not asserted:
// growth within 1.5, every single action under 4 ms (on a server with a
// delay: under 3 delays and 2 ms), peak memory within 10 MB of the smallest
// size's, at most 3 round trips for any action.
//
// Usage: window-bench [TARGET] [--rtt-ms N] [products/stock ...]
//        (default sizes: 300/1000 100000/1000000 1000000/1000000)
// TARGET: a directory for the table files (default: the build directory's
// bench-data), or postgresql://... (libpq's connection URI), where each size
// is a schema of that database. --rtt-ms runs the window through a proxy on
// loopback that delays each round trip by N ms.
#include "app/Application.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Table.h"
#include "ui/Button.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"
#include "ui/ErrorReporter.h"
#include "ui/Unit1.h"

#include "DelayProxy.h"
#include "dbengine.h"

#include <QScrollBar>
#include <QTest>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// In a child process this exit gives status 1, which runChild or generate notices and turns into a
// failure of the parent, so an error at any depth stops the whole benchmark.
[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "window-bench: %s\n", what.c_str());
  std::exit(1);
}

void exec(sqlite3 *db, const std::string &sql) {
  char *error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    fail(error ? error : "SQLite failed");
}

// -- The tables ---------------------------------------------------------------

const char *const kGoods[] = {
    "Абрикосы", "Апельсины", "Батон",    "Брынза", "Ветчина",  "Вино",     "Горошек", "Гречка",  "Джем",
    "Дрожжи",   "Ежевика",   "Желе",     "Зефир",  "Изюм",     "Икра",     "Йогурт",  "Кефир",   "Колбаса",
    "Конфеты",  "Кофе",      "Лапша",    "Лимоны", "Макароны", "Масло",    "Молоко",  "Мука",    "Мёд",
    "Напиток",  "Овсянка",   "Огурцы",   "Паштет", "Печенье",  "Пельмени", "Рис",     "Ряженка", "Сахар",
    "Сельдь",   "Сметана",   "Сок",      "Соль",   "Сосиски",  "Сыр",      "Творог",  "Торт",    "Укроп",
    "Уксус",    "Фасоль",    "Финики",   "Халва",  "Хлеб",     "Цикорий",  "Чай",     "Черешня", "Шоколад",
    "Шпроты",   "Щавель",    "Эклер",    "Юкола",  "Яблоки",   "Яйца",     "Apricot", "Bagel",   "Brie",
    "Cheddar",  "Ciabatta",  "Espresso", "Gouda",  "Granola",  "Ketchup",  "Lasagne", "Muesli",  "Nachos",
    "Parmesan", "Pesto",     "Ravioli",  "Salami", "Tortilla", "Wasabi",   "Yogurt",  "Zucchini"};
const char *const kKinds[] = {"домашн", "фермер", "отборн", "класс", "люкс",  "эконом", "ГОСТ", "детск",
                              "лесной", "южный",  "Bio",    "Gold",  "Light", "Extra",  "Mini", "Max"};
const char *const kModels[] = {"Пакет", "Бутылка", "Банка", "Коробка", "Вес", "Pack", "Box", "Jar"};

// At most n characters of a UTF-8 text.
std::string firstCharacters(const std::string &text, int n) {
  size_t at = 0;
  // Each round steps over one lead byte and then over the continuation bytes, those of the form
  // 10xxxxxx, so a character is never split. Two characters of Сыр are 4 of its 6 bytes; a text
  // shorter than n comes back whole.
  for (int i = 0; i < n && at < text.size(); ++i)
    do
      ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return text.substr(0, at);
}

// Distinct product names of at most 20 characters, in no order.
std::vector<std::string> productNames(long count, std::mt19937 &random) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  const int goods = std::size(kGoods), kinds = std::size(kKinds);
  // Runs until enough distinct names are found, so count must stay well below the 80 * 16 * 10000
  // = 12.8 million combinations.
  while (static_cast<long>(names.size()) < count) {
    std::string name = std::string(kGoods[random() % goods]) + " " + kKinds[random() % kinds] + " " +
                       std::to_string(random() % 10000);
    // The longest combinations exceed the column's 20 characters: Апельсины домашн 1234 has 21 and
    // loses its last digit. Number 1235 is then cut to the same text, which is why the duplicate
    // test comes after the cut.
    name = firstCharacters(name, 20);
    // The set keeps its own copy, so the name can be moved into the list. A duplicate is dropped
    // and the loop draws again.
    if (seen.insert(name).second)
      names.push_back(std::move(name));
  }
  return names;
}

// One point of the comparison. Both counts go into the folder name, so every size keeps its own
// tables: 300 and 1000 give the label 300/1000 and the folder window-300-1000.
struct Size {
  long products, stock;
  std::string label() const { return std::to_string(products) + "/" + std::to_string(stock); }
  std::string folder() const { return "window-" + std::to_string(products) + "-" + std::to_string(stock); }
};

// The stock records of a size, the same for either storage.
template <typename Row>
void forEachStock(const Size &size, const std::vector<std::string> &names, std::mt19937 &random, Row row) {
  for (long i = 0; i < size.stock; ++i) {
    const std::string &name = names[random() % names.size()];
    const std::string model = std::string(kModels[random() % std::size(kModels)]) + " " +
                              std::to_string(random() % 2000) + (random() % 3 ? " г" : " ml");
    const int quantity = static_cast<int>(random() % 1000);
    row(name, model, quantity, static_cast<double>(random() % 1000000) / 100.0);
  }
}

// Found through the running executable, so the data directory does not depend on where the
// benchmark is started from.
fs::path binDirectory() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Where the tables are: a directory, or a server database's URI; and the
// delay of the proxy the window reaches the server through.
std::string gTarget;
double gRoundTripMs = 0;

bool isServerUri(const std::string &target) {
  return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}
bool onServer() { return isServerUri(gTarget); }

fs::path dataDirectory() {
  return gTarget.empty() || onServer() ? binDirectory().parent_path() / "bench-data" : fs::absolute(gTarget);
}

// A URI with settings added after its own, which they override.
std::string withSettings(const std::string &uri, const std::string &settings) {
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") + settings;
}

std::string schemaOf(const Size &size) {
  return "window_" + std::to_string(size.products) + "_" + std::to_string(size.stock);
}

PGconn *connectPlain(const std::string &uri) {
  PGconn *conn = PQconnectdb(uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK)
    fail(std::string("cannot connect: ") + PQerrorMessage(conn));
  PQsetNoticeProcessor(
      conn, [](void *, const char *) {}, nullptr);
  return conn;
}

// A statement's first value ("" for none); fails on the server's error.
std::string queryPlain(PGconn *conn, const std::string &sql) {
  PGresult *result = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN)
    fail(sql + ": " + PQerrorMessage(conn));
  std::string value = PQntuples(result) > 0 && !PQgetisnull(result, 0, 0) ? PQgetvalue(result, 0, 0) : "";
  PQclear(result);
  return value;
}

void copyRows(PGconn *conn, const std::string &table, const std::string &columns,
              const std::vector<std::string> &lines) {
  queryPlain(conn, "COPY \"" + table + "\" (" + columns + ") FROM STDIN");
  for (const auto &line : lines)
    if (PQputCopyData(conn, line.data(), static_cast<int>(line.size())) != 1)
      fail("copy");
  PGresult *done = nullptr;
  if (PQputCopyEnd(conn, nullptr) != 1 || PQresultStatus(done = PQgetResult(conn)) != PGRES_COMMAND_OK)
    fail(std::string("copy: ") + PQerrorMessage(conn));
  PQclear(done);
  while (PGresult *more = PQgetResult(conn))
    PQclear(more);
}

// The server's tables of a size, in a schema of their own: made by the
// engine (its identity column, change counting and indexes), filled by COPY.
std::string serverDatabase(const Size &size) {
  const std::string database = withSettings(gTarget, "options=-csearch_path%3D" + schemaOf(size));
  PGconn *conn = connectPlain(database);
  queryPlain(conn, "CREATE SCHEMA IF NOT EXISTS " + schemaOf(size));
  if (queryPlain(conn, "SELECT to_regclass('bench_ready') IS NOT NULL") == "t") {
    PQfinish(conn);
    return database;
  }
  queryPlain(conn, "DROP TABLE IF EXISTS \"NAIM\", \"NALICH\", \"EMPTY\"");
  std::mt19937 random(static_cast<unsigned>(size.products * 31 + size.stock));
  const auto names = productNames(size.products, random);
  const dbe_api &api = *dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
  dbe_database *db = nullptr;
  auto check = [&](dbe_result result, const char *what) {
    if (result != DBE_OK)
      fail(std::string(what) + ": " + api.code_text(result));
  };
  check(api.engine_open(&engine), "engine_open");
  check(api.database_open(engine, database.c_str(), &db), "database_open");
  const char *stockColumns = "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY";
  check(api.database_create_table(db, "NAIM", "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT"),
        "create NAIM");
  for (const char *table : {"NALICH", "EMPTY"}) {
    check(api.database_create_table(db, table, stockColumns), "create table");
    check(api.database_create_index(db, table, "Naim", "Naim"), "create index");
  }
  api.database_close(db);
  api.engine_close(engine);
  std::vector<std::string> lines;
  for (const auto &name : names)
    lines.push_back(name + "\t" + std::to_string(random() % 9 + 1) + "\n");
  copyRows(conn, "NAIM", "\"Naim\", \"NSklad\"", lines);
  lines.clear();
  forEachStock(size, names, random,
               [&](const std::string &name, const std::string &model, int quantity, double price) {
                 lines.push_back(name + "\t" + model + "\t" + std::to_string(quantity) + "\t" +
                                 std::to_string(price) + "\n");
               });
  copyRows(conn, "NALICH", "\"Naim\", \"Model\", \"Kolvo\", \"Zena\"", lines);
  queryPlain(conn, "ANALYZE; CREATE TABLE bench_ready ()");
  PQfinish(conn);
  return database;
}

// The database of a size with the three tables, made once and kept: the
// alias directory's FIRMA, or the server's schema as a URI.
std::string database(const Size &size) {
  // The names are made only when the tables are: they are no part of the window's memory.
  if (onServer())
    return serverDatabase(size);
  const fs::path directory = dataDirectory() / size.folder();
  if (fs::exists(directory / "ready"))
    return (directory / "FIRMA").string();
  fs::remove_all(directory);
  fs::create_directories(directory / "FIRMA");
  std::mt19937 random(static_cast<unsigned>(size.products * 31 + size.stock));
  const auto names = productNames(size.products, random);

  sqlite3 *db = nullptr;
  sqlite3_open((directory / "FIRMA" / "NAIM.db").c_str(), &db);
  exec(db,
       "PRAGMA journal_mode=WAL; CREATE TABLE NAIM (Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT);"
       "BEGIN");
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO NAIM VALUES (?, ?)", -1, &insert, nullptr);
  for (const auto &name : names) {
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, static_cast<int>(random() % 9 + 1));
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec(db, "COMMIT");
  sqlite3_close(db);

  sqlite3_open((directory / "FIRMA" / "NALICH.DB").c_str(), &db);
  exec(db, "PRAGMA journal_mode=WAL;"
           "CREATE TABLE NALICH (Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY);"
           "CREATE INDEX Naim ON NALICH (Naim); BEGIN");
  sqlite3_prepare_v2(db, "INSERT INTO NALICH VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  forEachStock(size, names, random,
               [&](const std::string &name, const std::string &model, int quantity, double price) {
                 sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_STATIC);
                 sqlite3_bind_text(insert, 2, model.c_str(), -1, SQLITE_TRANSIENT);
                 sqlite3_bind_int(insert, 3, quantity);
                 sqlite3_bind_double(insert, 4, price);
                 sqlite3_step(insert);
                 sqlite3_reset(insert);
               });
  sqlite3_finalize(insert);
  exec(db, "COMMIT; ANALYZE;");
  sqlite3_close(db);
  sqlite3_open((directory / "FIRMA" / "EMPTY.DB").c_str(), &db);
  exec(db, "PRAGMA journal_mode=WAL;"
           "CREATE TABLE EMPTY (Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY);"
           "CREATE INDEX Naim ON EMPTY (Naim);");
  sqlite3_close(db);
  std::ofstream(directory / "ready") << size.label() << "\n";
  return (directory / "FIRMA").string();
}

// -- Measuring ----------------------------------------------------------------

// An action's time: the median of its runs, and the 90th percentile of its
// single steps; and the most round trips to the server of one step.
struct Timing {
  double ms = 0;
  double slowStepMs = 0;
  unsigned long long roundTrips = 0;
};

// What one child measured. main matches the actions of different sizes by position, so every size
// has to add them in the same order.
struct Measured {
  std::vector<std::pair<std::string, Timing>> actions;
  double peakMb = 0;
};

// Runs the action's steps, each with everything it leaves to paint; the
// action's time is the sum of its steps.
class Stopwatch {
public:
  double step(const std::function<void()> &action) {
    const unsigned long long tripsBefore = dbe_postgresql_round_trips();
    const auto start = Clock::now();
    action();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const double ms = msSince(start);
    steps_.push_back(ms);
    roundTrips_ = std::max(roundTrips_, dbe_postgresql_round_trips() - tripsBefore);
    return ms;
  }
  unsigned long long roundTrips() const { return roundTrips_; }
  double slowStep() {
    std::sort(steps_.begin(), steps_.end());
    return steps_[steps_.size() * 9 / 10];
  }

private:
  std::vector<double> steps_;
  unsigned long long roundTrips_ = 0;
};

// Median over runs of an action made of steps; setup runs untimed before each.
Timing measure(int runs, const std::function<void()> &setup,
               const std::function<double(Stopwatch &)> &action) {
  std::vector<double> times;
  Stopwatch watch;
  for (int i = 0; i < runs; ++i) {
    setup();
    QCoreApplication::processEvents();
    times.push_back(action(watch));
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], watch.slowStep(), watch.roundTrips()};
}

void key(QWidget *widget, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(widget, k, modifiers);
}

void typeCharacter(QWidget *widget, const QString &ch) {
  // The letter travels in the event's text with an unknown key code, because Qt::Key has no
  // constants for Cyrillic letters.
  QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, ch, Qt::NoModifier);
  QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, ch, Qt::NoModifier);
}

// Reports the moment the window has painted for the first time.
class FirstPaint : public QObject {
public:
  // Filtering on the application shows the events of every widget, child widgets included. The
  // object has to exist before the window is shown, or the first paint would pass unseen.
  explicit FirstPaint(QWidget *window) : window_(window) { qApp->installEventFilter(this); }
  bool done() const { return done_; }
  Clock::time_point at() const { return at_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // The first paint event of the window or of any widget inside it starts the report, and
    // queued_ keeps later ones from queuing it again. The type test comes before the cast because
    // events also go to objects that are not widgets.
    if (!queued_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == window_) {
      queued_ = true; // the rest of the window paints in the same pass
      // A queued call runs once control is back in the event loop, so the time is read after the
      // paint pass instead of at its beginning. With this object as context, the call is dropped
      // if the object is gone by then.
      QMetaObject::invokeMethod(
          this,
          [this] {
            at_ = Clock::now();
            done_ = true;
            qApp->removeEventFilter(this);
          },
          Qt::QueuedConnection);
    }
    // Returning false passes the event on; the filter watches and does not stop the painting.
    return false;
  }

private:
  QWidget *window_;
  bool queued_ = false, done_ = false;
  Clock::time_point at_;
};

std::string firstLetters(const std::string &name) { return firstCharacters(name, 3); }

// A text padded with spaces to a width in characters, not bytes.
std::string padded(const std::string &text, size_t width) {
  size_t characters = 0;
  for (unsigned char c : text)
    characters += (c & 0xC0) != 0x80;
  return text + std::string(width > characters ? width - characters : 0, ' ');
}

// The smallest and the largest product name.
std::pair<std::string, std::string> productRange(const std::string &database) {
  if (isServerUri(database)) {
    PGconn *conn = connectPlain(database);
    auto range = std::make_pair(queryPlain(conn, "SELECT min(\"Naim\" COLLATE \"C\") FROM \"NAIM\""),
                                queryPlain(conn, "SELECT max(\"Naim\" COLLATE \"C\") FROM \"NAIM\""));
    PQfinish(conn);
    return range;
  }
  std::string firstProduct, lastProduct;
  sqlite3 *db = nullptr;
  sqlite3_open_v2((fs::path(database) / "NAIM.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt *s = nullptr;
  sqlite3_prepare_v2(db, "SELECT min(Naim), max(Naim) FROM NAIM", -1, &s, nullptr);
  sqlite3_step(s);
  firstProduct = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
  lastProduct = reinterpret_cast<const char *>(sqlite3_column_text(s, 1));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return {firstProduct, lastProduct};
}

// Where a server is reached: its Unix socket, or its loopback address and port.
std::string serverAddress(const std::string &uri) {
  char *error = nullptr;
  PQconninfoOption *options = PQconninfoParse(uri.c_str(), &error);
  if (!options)
    fail(std::string("not a connection URI: ") + (error ? error : uri));
  std::string host = "/var/run/postgresql", port = "5432";
  for (PQconninfoOption *option = options; option->keyword; ++option) {
    if (!option->val || !*option->val)
      continue;
    if (std::strcmp(option->keyword, "host") == 0)
      host = option->val;
    else if (std::strcmp(option->keyword, "port") == 0)
      port = option->val;
  }
  PQconninfoFree(options);
  if (host.front() == '/')
    return host + "/.s.PGSQL." + port;
  return (host == "localhost" ? "127.0.0.1" : host) + ":" + port;
}

void measureSize(const Size &size, FILE *out) {
  std::string firma = database(size);
  const auto range = productRange(firma);
  const std::string firstProduct = range.first, lastProduct = range.second;
  std::unique_ptr<DelayProxy> proxy;
  if (onServer() && gRoundTripMs > 0) {
    proxy = std::make_unique<DelayProxy>(serverAddress(firma), gRoundTripMs);
    firma = withSettings(firma, "host=127.0.0.1&port=" + std::to_string(proxy->port()));
  }
  const fs::path aliases = dataDirectory() / (size.folder() + "-aliases.conf");
  fs::create_directories(aliases.parent_path());
  std::ofstream(aliases) << "FIRMA=" << firma << "\n";
  setenv("DBENGINE_CONFIG", aliases.c_str(), 1);
  int argc = 1;
  char name[] = "window-bench";
  char *argv[] = {name, nullptr};
  TApplication application(argc, argv);
  setErrorReporter([](const std::exception &error) { fail(std::string("error box: ") + error.what()); });
  Measured measured;
  auto add = [&](const std::string &what, Timing timing) { measured.actions.emplace_back(what, timing); };

  const auto started = Clock::now();
  const unsigned long long tripsBefore = dbe_postgresql_round_trips();
  application.createForm(Form1);
  FirstPaint painted(Form1);
  Form1->show();
  while (!painted.done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  add("start-up to the first paint",
      {std::chrono::duration<double, std::milli>(painted.at() - started).count(), 0,
       dbe_postgresql_round_trips() - tripsBefore});
  // The user looks at the window for a moment before the first key.
  QTest::qWait(size.stock >= 1000000 ? 1500 : 300);

  TForm1 &form = *Form1;
  TTable &stock = *form.Table2;
  TDBGrid *grid = form.DBGrid2;
  TDBLookupComboBox *combo = form.DBLookupComboBox1;
  grid->setFocus();
  // Fewer runs where each round trip waits for the delay.
  const int runs = gRoundTripMs > 0 ? 7 : 31, longRuns = gRoundTripMs > 0 ? 1 : 3;
  const std::int64_t records = stock.recordCount();
  const int rows = grid->visibleRowCount();

  add("Ctrl+End (lower grid)",
      measure(
          runs, [&] { stock.first(); },
          [&](Stopwatch &w) { return w.step([&] { key(grid, Qt::Key_End, Qt::ControlModifier); }); }));
  add("Ctrl+Home (lower grid)",
      measure(
          runs, [&] { stock.last(); },
          [&](Stopwatch &w) { return w.step([&] { key(grid, Qt::Key_Home, Qt::ControlModifier); }); }));
  auto pageDowns = [&](Stopwatch &w) {
    double total = 0;
    for (int i = 0; i < 100; ++i)
      total += w.step([&] { key(grid, Qt::Key_PageDown); });
    return total;
  };
  auto downs = [&](Stopwatch &w) {
    double total = 0;
    for (int i = 0; i < 100; ++i)
      total += w.step([&] { key(grid, Qt::Key_Down); });
    return total;
  };
  add("100 Downs, start of the alphabet", measure(
                                              longRuns, [&] { stock.first(); }, downs));
  add("100 Page Downs, start of the alphabet", measure(
                                                   longRuns, [&] { stock.first(); }, pageDowns));
  add("100 Page Downs, end of the alphabet",
      measure(
          longRuns, [&] { stock.setRecNo(std::max<std::int64_t>(1, records - 101 * rows)); }, pageDowns));
  QScrollBar *bar = grid->verticalScrollBar();
  auto thumbTo = [&](double part) {
    return [&, part](Stopwatch &w) {
      return w.step([&] {
        bar->setSliderDown(true);
        bar->setSliderPosition(static_cast<int>(static_cast<double>(records) * part));
        bar->setSliderDown(false);
      });
    };
  };
  add("thumb released at the middle", measure(
                                          runs, [&] { stock.first(); }, thumbTo(0.5)));
  add("thumb released at 90%", measure(
                                   runs, [&] { stock.first(); }, thumbTo(0.9)));
  if (stock.recNo() != static_cast<std::int64_t>(static_cast<double>(records) * 0.9))
    fail("the thumb went to record " + std::to_string(stock.recNo()));

  auto typeAhead = [&](const std::string &product) {
    const QString prefix = QString::fromStdString(firstLetters(product));
    return [&, prefix](Stopwatch &w) {
      double total = 0;
      for (QChar ch : prefix)
        total += w.step([&] { typeCharacter(combo, QString(ch)); });
      return total;
    };
  };
  auto readyCombo = [&] {
    if (stock.state() != TDataSetState::Browse)
      stock.cancel();
    combo->setFocus();
    key(combo, Qt::Key_Escape); // a fresh search prefix
  };
  add("3 type-ahead keys, start of the alphabet", measure(runs, readyCombo, typeAhead(firstProduct)));
  if (form.Table1->fieldByName("Naim")->displayText() != firstProduct)
    fail("type-ahead found " + form.Table1->fieldByName("Naim")->displayText());
  add("3 type-ahead keys, end of the alphabet", measure(runs, readyCombo, typeAhead(lastProduct)));
  add("opening the list, end of the alphabet",
      measure(
          runs,
          [&] {
            readyCombo();
            key(combo, Qt::Key_Escape);
            stock.last();
          },
          [&](Stopwatch &w) {
            const double ms = w.step([&] { key(combo, Qt::Key_Down, Qt::AltModifier); });
            key(combo, Qt::Key_Escape);
            return ms;
          }));
  add("Изменить (editing starts)",
      measure(
          runs,
          [&] {
            readyCombo();
            stock.setRecNo(records / 3);
          },
          [&](Stopwatch &w) { return w.step([&] { QTest::mouseClick(form.EditButton, Qt::LeftButton); }); }));
  if (stock.state() != TDataSetState::Edit)
    fail("Изменить did not start editing");
  int quantity = 0;
  auto changeQuantity = [&] {
    readyCombo();
    stock.setRecNo(records / 3);
    form.DBEdit2->setFocus();
    form.DBEdit2->selectAll();
    typeCharacter(form.DBEdit2, QString::number(++quantity % 10));
  };
  add("Отменить (a changed stock record)", measure(runs, changeQuantity, [&](Stopwatch &w) {
        return w.step([&] { QTest::mouseClick(form.CancelButton, Qt::LeftButton); });
      }));
  if (stock.state() != TDataSetState::Browse)
    fail("the cancel did not end in browse state");
  add("Запомнить (posting a changed stock record)", measure(runs, changeQuantity, [&](Stopwatch &w) {
        return w.step([&] { QTest::mouseClick(form.PostButton, Qt::LeftButton); });
      }));
  if (stock.state() != TDataSetState::Browse)
    fail("the post did not end in browse state");

  // The lower grid's paint after a Page Down, beside the paint of a grid of
  // the same size and columns over an empty table.
  grid->setFocus();
  stock.first();
  QCoreApplication::processEvents();
  auto paint = [](TDBGrid *painted) {
    return [painted](Stopwatch &w) { return w.step([painted] { painted->viewport()->repaint(); }); };
  };
  add("paint after a Page Down (lower grid)", measure(
                                                  runs, [&] { key(grid, Qt::Key_PageDown); }, paint(grid)));
  TTable emptyTable;
  emptyTable.setName("Empty");
  emptyTable.setDatabaseName("FIRMA");
  emptyTable.setTableName("EMPTY.DB");
  emptyTable.setIndexName("Naim");
  // The same four columns follow from the empty table's own fields.
  TDataSource emptySource;
  emptySource.setDataSet(&emptyTable);
  QWidget emptyWindow;
  emptyWindow.resize(form.size());
  auto *empty = new TDBGrid(&emptyWindow);
  empty->setFont(grid->font());
  empty->setGeometry(grid->geometry());
  empty->setReadOnly(true);
  empty->setDataSource(&emptySource);
  emptyTable.open();
  emptyWindow.show();
  QCoreApplication::processEvents();
  add("paint of an empty grid", measure(
                                    runs, [] {}, paint(empty)));

  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      measured.peakMb = std::atof(line.c_str() + 6) / 1024.0;
  for (const auto &[what, timing] : measured.actions)
    std::fprintf(out, "%s\t%f\t%f\t%llu\n", what.c_str(), timing.ms, timing.slowStepMs, timing.roundTrips);
  std::fprintf(out, "peak\t%f\n", measured.peakMb);
  std::fflush(out);
}

// Runs one size in a child process of its own and reads what it measured.
Measured runChild(const Size &size) {
  int ends[2];
  if (pipe(ends) != 0)
    fail("pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    FILE *out = fdopen(ends[1], "w");
    measureSize(size, out);
    std::fclose(out);
    _exit(0);
  }
  close(ends[1]);
  Measured measured;
  FILE *in = fdopen(ends[0], "r");
  char line[512];
  while (std::fgets(line, sizeof line, in)) {
    std::string text(line);
    const auto tab = text.find('\t');
    if (tab == std::string::npos)
      continue;
    const std::string what = text.substr(0, tab);
    if (what == "peak") {
      measured.peakMb = std::atof(text.c_str() + tab + 1);
      continue;
    }
    Timing timing;
    std::sscanf(text.c_str() + tab + 1, "%lf\t%lf\t%llu", &timing.ms, &timing.slowStepMs, &timing.roundTrips);
    measured.actions.emplace_back(what, timing);
  }
  std::fclose(in);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("measuring " + size.label() + " failed");
  return measured;
}

// Generates a size's tables in a child, so the measuring child starts clean.
void generate(const Size &size) {
  // The list of names and the SQLite work take memory that would otherwise show in the measured
  // peak. When measureSize calls database again, it finds the marker and returns at once.
  const pid_t child = fork();
  if (child == 0) {
    database(size);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("generating " + size.label() + " failed");
}
} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  std::vector<Size> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    Size size{};
    char rest = 0;
    if (argument == "--rtt-ms" && i + 1 < argc) {
      gRoundTripMs = std::atof(argv[++i]);
    } else if (std::sscanf(argv[i], "%ld/%ld%c", &size.products, &size.stock, &rest) == 2) {
      if (size.products < 2 || size.stock < 2)
        fail("a size needs at least 2 products and 2 stock records: " + argument);
      sizes.push_back(size);
    } else if (i == 1 && (isServerUri(argument) || fs::is_directory(argument))) {
      gTarget = argument;
    } else {
      fail("neither a directory, a server URI, --rtt-ms N nor a size products/stock: " + argument);
    }
  }
  if (gRoundTripMs > 0 && !onServer())
    fail("--rtt-ms delays the way to a server: give a postgresql:// URI");
  if (sizes.empty())
    sizes = {{300, 1000}, {100000, 1000000}, {1000000, 1000000}};

  for (const Size &size : sizes)
    generate(size);
  runChild(sizes.front()); // warms the file cache and the fonts for the first size's start-up
  std::vector<Measured> results;
  for (const Size &size : sizes)
    results.push_back(runChild(size));
  const Measured &small = results.front(), &large = results.back();
  std::printf("%-44s", "action, ms (90th percentile of its steps) trips");
  for (const Size &size : sizes)
    std::printf(" %24s", size.label().c_str());
  std::printf(" %8s\n", "ratio");
  double growth = 0, worst = 0;
  unsigned long long trips = 0;
  for (size_t a = 0; a < small.actions.size(); ++a) {
    std::printf("%s", padded(small.actions[a].first, 44).c_str());
    for (const Measured &m : results) {
      const Timing &t = m.actions[a].second;
      if (t.slowStepMs > 0 && std::abs(t.slowStepMs - t.ms) > 0.005)
        std::printf(" %10.2f (%7.2f) %4llu", t.ms, t.slowStepMs, t.roundTrips);
      else
        std::printf(" %19.2f %4llu", t.ms, t.roundTrips);
    }
    const double ratio = large.actions[a].second.ms / std::max(small.actions[a].second.ms, 1e-3);
    std::printf(" %7.2fx\n", ratio);
    growth = std::max(growth, ratio);
    // Start-up is no single action of the user's.
    if (a > 0) {
      worst = std::max(worst, large.actions[a].second.slowStepMs);
      trips = std::max(trips, large.actions[a].second.roundTrips);
    }
  }
  std::printf("%-44s", "peak memory (MB)");
  for (const Measured &m : results)
    std::printf(" %24.1f", m.peakMb);
  std::printf("\n\nsummary: worst-growth=%.2f worst-ms=%.2f memory-growth-mb=%.1f round-trips=%llu\n", growth,
              worst, large.peakMb - small.peakMb, trips);
  return 0;
}
