// The lookup combo box over a large product table: opening its list, Page
// Down in the open list, and one type-ahead key with the list closed, each
// on 10^6 products beside the same on 10^3. The list holds only its visible
// rows and the search goes to the engine's prefix look-up, so the large
// table should cost at most 3 times the small one, and every step stay
// under one frame (16 ms). The tables are made with SQLite directly once and
// kept under the build folder.
#include "data/DataSource.h"
#include "data/FloatFields.h"
#include "data/IntegerFields.h"
#include "data/Session.h"
#include "data/StringField.h"
#include "data/Table.h"
#include "ui/DBLookupComboBox.h"
#include "ui/TickCount.h"

#include <QApplication>
#include <QKeyEvent>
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
#include <vector>

namespace fs = std::filesystem;

namespace {
// Thirty-two capital letters; the names start with each in turn, so the
// searches land all over the table.
const char32_t kFirstLetters[] = U"АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЭЮЯЁЙЪЫ";

std::string utf8(char32_t ch) { return QString::fromUcs4(&ch, 1).toStdString(); }

void check(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(sqlite3_errmsg(db));
}

void execSql(sqlite3 *db, const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

void makeProducts(const fs::path &file, int count) {
  sqlite3 *db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db);
  execSql(
      db,
      "PRAGMA journal_mode=WAL; CREATE TABLE NAIM (Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT);"
      "BEGIN;");
  sqlite3_stmt *insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO NAIM VALUES (?, ?)", -1, &insert, nullptr), db);
  const int letters = static_cast<int>(std::size(kFirstLetters)) - 1;
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%07d", i);
    const std::string name = utf8(kFirstLetters[i % letters]) + "-" + number;
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i % 100);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  execSql(db, "COMMIT;");
  sqlite3_close(db);
}

void makeStock(const fs::path &file) {
  sqlite3 *db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db);
  execSql(db, "PRAGMA journal_mode=WAL;"
              "CREATE TABLE NALICH (Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY);"
              "CREATE INDEX Naim ON NALICH (Naim);"
              "INSERT INTO NALICH VALUES ('Б-0000001', 'М1', 1, 1);");
  sqlite3_close(db);
}

// The database folder for a number of products, made on the first run.
fs::path database(const fs::path &cache, int products) {
  const fs::path dir = cache / ("combo-" + std::to_string(products));
  if (fs::exists(dir / "ready"))
    return dir;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::printf("making %d products in %s\n", products, dir.c_str());
  makeProducts(dir / "NAIM.db", products);
  makeStock(dir / "NALICH.DB");
  std::ofstream(dir / "ready") << "ok\n";
  return dir;
}

double medianMs(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void sendKey(QWidget *to, int key, const QString &text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(to, &release);
}

struct Timings {
  double open = 0, pageDown = 0, typeAhead = 0, locate = 0, floor = 0;
};

// The plain statement that finds the first name at or after a text and the
// window of rows after it: what any search must at least do.
double floorMs(const fs::path &dir, int repeats) {
  sqlite3 *db = nullptr;
  check(sqlite3_open_v2((dir / "NAIM.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
  sqlite3_stmt *query = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT rowid, Naim, NSklad FROM NAIM WHERE Naim >= ?1 ORDER BY Naim LIMIT 7",
                           -1, &query, nullptr),
        db);
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    const std::string prefix = utf8(kFirstLetters[i % 32]);
    const auto start = std::chrono::steady_clock::now();
    sqlite3_bind_text(query, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(query) == SQLITE_ROW) {
    }
    sqlite3_reset(query);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  return medianMs(times);
}

// The two data sets and the combo box as the main window binds them.
Timings measure(const fs::path &dir) {
  constexpr int kRepeats = 41;
  TTable products, stock;
  products.setName("Table1");
  products.setDatabaseName(dir.string());
  products.setTableName("NAIM.db");
  stock.setName("Table2");
  stock.setDatabaseName(dir.string());
  stock.setTableName("NALICH.DB");
  stock.setIndexName("Naim");
  auto *naim = new TStringField(&stock);
  naim->setFieldName("Naim");
  naim->setSize(20);
  auto *model = new TStringField(&stock);
  model->setFieldName("Model");
  model->setSize(50);
  (new TSmallintField(&stock))->setFieldName("Kolvo");
  (new TCurrencyField(&stock))->setFieldName("Zena");
  TDataSource productSource, stockSource;
  productSource.setDataSet(&products);
  stockSource.setDataSet(&stock);

  QWidget window;
  window.resize(600, 300);
  auto *combo = new TDBLookupComboBox(&window);
  combo->setGeometry(344, 162, 209, 21);
  combo->setDataSource(&stockSource);
  combo->setDataField("Naim");
  combo->setListSource(&productSource);
  combo->setKeyField("Naim");
  combo->setListField("Naim");
  products.open();
  stock.open();
  window.show();
  combo->setFocus();

  auto timed = [](const std::function<void()> &step, const std::function<void()> &after) {
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
      const auto start = std::chrono::steady_clock::now();
      step();
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      after();
    }
    return medianMs(times);
  };
  Timings t;
  products.last();
  t.open = timed(
      [&] {
        combo->dropDown();
        combo->dropDownList().repaint();
      },
      [&] {
        // The upper grid moved the products elsewhere meanwhile.
        combo->closeUp(false);
        products.last();
      });
  combo->dropDown();
  t.pageDown = timed(
      [&] {
        sendKey(combo, Qt::Key_PageDown);
        combo->dropDownList().repaint();
      },
      [] {});
  combo->closeUp(false);
  // Every key comes after a pause, so each starts a search of its own.
  std::int64_t clock = 0;
  setTickCountSource([&clock] { return clock += 5000; });
  int letter = 0;
  t.typeAhead = timed(
      [&] {
        const char32_t lower = QChar::toLower(kFirstLetters[letter++ % 32]);
        sendKey(combo, Qt::Key_unknown, QString::fromUcs4(&lower, 1));
        combo->repaint();
      },
      [&] { stock.cancel(); });
  setTickCountSource(nullptr);
  t.locate = timed(
      [&] {
        const char32_t lower = QChar::toLower(kFirstLetters[letter++ % 32]);
        products.locate("Naim", TValue(utf8(lower)), TLocateOptions{true, true});
      },
      [] {});
  t.floor = floorMs(dir, kRepeats);
  return t;
}

// A step of the user's is held to the goal; the parts below it are shown
// for finding where the time goes.
void report(const char *step, double small, double large, bool isGoal = true) {
  const double ratio = large / std::max(small, 1e-6);
  const char *verdict = !isGoal ? "" : ratio <= 3.0 && large < 16.0 ? "ok" : "SLOW";
  std::printf("%-22s %10.3f ms %10.3f ms %8.2fx  %s\n", step, small, large, ratio, verdict);
}

// The offscreen platform complains about raising every pop-up it shows.
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (!message.contains("does not support raise"))
    qt_message_output(type, context, message);
}
} // namespace

int main(int argc, char **argv) {
  qInstallMessageHandler(quietOffscreen);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  const fs::path cache =
      fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "bench-data";
  const int large = argc > 1 ? std::atoi(argv[1]) : 1000000;
  try {
    const fs::path smallDir = database(cache, 1000), largeDir = database(cache, large);
    const Timings small = measure(smallDir);
    const Timings big = measure(largeDir);
    std::printf("%-22s %13s %13s %9s\n", "step (median)", "10^3", std::to_string(large).c_str(), "ratio");
    report("open the list", small.open, big.open);
    report("Page Down in the list", small.pageDown, big.pageDown);
    report("one type-ahead key", small.typeAhead, big.typeAhead);
    report("  its data-set locate", small.locate, big.locate, false);
    report("  plain SQLite floor", small.floor, big.floor, false);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "combo-bench: %s\n", e.what());
    shutdownSession();
    return 1;
  }
  shutdownSession();
  return 0;
}
