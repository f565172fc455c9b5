// The engine's operations on stock tables of 10^3 to 10^6 records, each
// beside the plain statement of the same storage that does the same work
// (the floor), with the ratio, and the peak memory of each size. Each size
// runs in a child process of its own so that its peak memory is its own.
// Tables are generated once and kept: table files under a directory (the
// build directory's bench-data unless one is given), or on a server, a
// schema stock_N a size in the database a URI names.
//
// On a server, each operation's round trips are shown too: the engine's
// count (dbe_postgresql_round_trips) beside the plain program's, which
// counts each statement it waits for as one and connecting as one.
//
// Usage: engine-bench [TARGET] [records...]   (default: 1000 10000 100000 1000000)
//        engine-bench [TARGET] --size N         (1000 beside N)
// TARGET: a directory, or postgresql://... (libpq's connection URI).
#include "dbengine.h"

#include <libpq-fe.h>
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
#include <memory>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Apart from the round-trip count, the engine calls below go through this table of functions,
// asked for by the version this program is compiled with.
const dbe_api &api() { return *dbe_get_api(DBE_API_VERSION); }

// Ends the process with status 1 at the first failure. Generating and measuring run in forked
// children, so there the status reaches the parent's waitpid, and the parent's own check then
// stops the bench before it prints figures from half a run.
void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "engine-bench: %s failed\n", what);
    std::exit(1);
  }
}

void checkSql(sqlite3 *db, int rc, const char *what) {
  // A step answers ROW or DONE where other calls answer OK, so all three count as success and one
  // check serves opening, preparing and stepping.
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
  // 25 products by 12 kinds make 300 names, the kinds of one product side by side: index 100 is
  // product 8 with kind 4, "Сахар отборное". Changing either list changes the generated rows and
  // the names that measureSize looks for.
  std::vector<std::string> names;
  for (const char *product : kProducts)
    for (const char *kind : kKinds)
      names.push_back(std::string(product) + kind);
  return names;
}

std::filesystem::path buildDirectory() {
  // Goes up two levels from the program file: /b/bench/engine-bench gives /b.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Where the tables are measured: a directory, or a server database's URI.
std::string gTarget;

// A search that may start only at position 0 is a test of the prefix. An empty target or a
// directory fails both tests and means table files.
bool onServer() { return gTarget.rfind("postgresql://", 0) == 0 || gTarget.rfind("postgres://", 0) == 0; }

std::filesystem::path tableDirectory(long records) {
  const std::filesystem::path base =
      gTarget.empty() ? buildDirectory() / "bench-data" : std::filesystem::path(gTarget);
  return std::filesystem::absolute(base / ("stock-" + std::to_string(records)));
}

// Used unquoted in SQL and inside the URI, so it must stay a plain lower-case name.
std::string schemaOf(long records) { return "stock_" + std::to_string(records); }

// The database of a size as the engine names it.
std::string databaseOf(long records) {
  if (!onServer())
    return tableDirectory(records).string();
  // Every connection made with this name, the engine's or the plain program's, finds its tables in
  // the schema of the size without naming it. %3D is the "=" of the setting, escaped because it
  // stands inside a URI parameter: for 1000 records the end reads
  // options=-csearch_path%3Dstock_1000.
  return gTarget + (gTarget.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
         schemaOf(records);
}

// The stock rows of a size, the same for either storage.
template <typename Row> void forEachStockRow(long records, Row row) {
  auto names = productNames();
  uint64_t seed = 12345;
  // A generator with a fixed seed whose arithmetic wraps at 64 bits; the shift keeps the upper 31
  // bits. Each run and each storage therefore gets the same rows.
  auto next = [&] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  for (long i = 0; i < records; ++i) {
    // A row takes four draws, in the order name, model, quantity, price. Another order or an extra
    // draw changes all the rows that follow, while tables already marked complete keep the old
    // ones until they are removed.
    const std::string &name = names[next() % names.size()];
    std::string model = "Модель " + std::to_string(next() % 100000);
    const int quantity = static_cast<int>(next() % 1000);
    // Whole hundredths from 0.00 to 999.99.
    row(name, model, quantity, static_cast<double>(next() % 100000) / 100.0);
  }
}

// The round trips the plain program on the server has waited for.
unsigned long long gPlainTrips = 0;

PGconn *connectPlain(const std::string &uri) {
  PGconn *conn = PQconnectdb(uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "engine-bench: cannot connect: %s", PQerrorMessage(conn));
    std::exit(1);
  }
  // By default libpq prints notices on standard error; the IF EXISTS and IF NOT EXISTS statements
  // below would raise them.
  PQsetNoticeProcessor(
      conn, [](void *, const char *) {}, nullptr);
  return conn;
}

// Runs one statement and ends the process if it fails. It does not touch gPlainTrips: a caller
// whose work is counted adds the trip itself.
void execPlain(PGconn *conn, const std::string &sql) {
  PGresult *result = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  // COPY ... FROM STDIN answers COPY_IN: the statement has been accepted and the connection now
  // waits for the rows.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN) {
    std::fprintf(stderr, "engine-bench: %s: %s", sql.c_str(), PQerrorMessage(conn));
    std::exit(1);
  }
  PQclear(result);
}

// The server's table of a size: made by the engine (its identity column,
// its index), filled by COPY.
void generateOnServer(long records) {
  PGconn *conn = connectPlain(databaseOf(records));
  // The connection's search path may name a schema that does not exist yet, which PostgreSQL
  // accepts. Once it is created here, the unqualified names below belong to it.
  execPlain(conn, "CREATE SCHEMA IF NOT EXISTS " + schemaOf(records));
  // to_regclass gives null for a table that does not exist, where a plain reference would be an
  // error. The empty table bench_complete is the mark of a finished generation.
  PGresult *done = PQexec(conn, "SELECT to_regclass('bench_complete') IS NOT NULL");
  const bool complete = PQresultStatus(done) == PGRES_TUPLES_OK && std::string(PQgetvalue(done, 0, 0)) == "t";
  PQclear(done);
  if (complete)
    return PQfinish(conn);
  // Without the mark, a table found here is left from a generation that broke off, and it is made
  // again from nothing.
  execPlain(conn, "DROP TABLE IF EXISTS \"NALICH\"");
  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;
  check(api().engine_open(&engine) == DBE_OK, "engine_open");
  check(api().database_open(engine, databaseOf(records).c_str(), &database) == DBE_OK, "database_open");
  // The engine has to make this table, because PgPlain orders and finds rows by the column dbe$id,
  // which is not in the list given here.
  check(api().database_create_table(database, "NALICH",
                                    "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY") ==
            DBE_OK,
        "create table");
  check(api().database_create_index(database, "NALICH", "Naim", "Naim") == DBE_OK, "create index");
  api().database_close(database);
  api().engine_close(engine);
  execPlain(conn, "COPY \"NALICH\" (\"Naim\", \"Model\", \"Kolvo\", \"Zena\") FROM STDIN");
  forEachStockRow(records,
                  [&](const std::string &name, const std::string &model, int quantity, double price) {
                    // COPY's text format: tabs between the fields and a newline at the end. Names
                    // and models hold no tab, newline or backslash, so nothing is escaped; a new
                    // product name must keep to that.
                    const std::string line = name + "\t" + model + "\t" + std::to_string(quantity) + "\t" +
                                             std::to_string(price) + "\n";
                    check(PQputCopyData(conn, line.data(), static_cast<int>(line.size())) == 1, "copy");
                  });
  check(PQputCopyEnd(conn, nullptr) == 1, "copy end");
  PGresult *copied = PQgetResult(conn);
  check(PQresultStatus(copied) == PGRES_COMMAND_OK, "copy");
  PQclear(copied);
  // libpq gives results until it gives null, and only then is the COPY over and the connection
  // ready for the next statement.
  while (PGresult *more = PQgetResult(conn))
    PQclear(more);
  // Gives the planner figures for the newly filled table, so that the plain statements are planned
  // for its real size.
  execPlain(conn, "ANALYZE \"NALICH\"");
  // Comes last, so that the mark exists only when the rows and the statistics do.
  execPlain(conn, "CREATE TABLE bench_complete ()");
  PQfinish(conn);
}

// Makes the stock table of a size unless it is there already.
void generate(long records) {
  if (onServer())
    return generateOnServer(records);
  std::filesystem::path directory = tableDirectory(records);
  std::filesystem::path file = directory / "NALICH.DB";
  // The file "complete" plays the part of the server's bench_complete: it is written after the
  // table file is closed, so a broken generation is started again.
  if (std::filesystem::exists(directory / "complete"))
    return;
  std::filesystem::create_directories(directory);
  std::filesystem::remove(file);
  sqlite3 *db = nullptr;
  checkSql(db, sqlite3_open(file.c_str(), &db), "create table file");
  // The script ends with BEGIN and the COMMIT follows the last row: the whole table is one
  // transaction. With a commit for each row, a million records would take far longer.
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
  forEachStockRow(records,
                  [&](const std::string &name, const std::string &model, int quantity, double price) {
                    // The strings live only for this call, so SQLite is told to take its own copy.
                    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 2, model.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_int(insert, 3, quantity);
                    sqlite3_bind_double(insert, 4, price);
                    checkSql(db, sqlite3_step(insert), "insert");
                    // A statement that has been stepped must be reset before new values can be
                    // bound to it.
                    sqlite3_reset(insert);
                  });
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
  // True while there is a row to read. An error ends the process, so false means that the
  // statement is done.
  bool step() {
    int rc = sqlite3_step(stmt_);
    checkSql(db_, rc, "step");
    return rc == SQLITE_ROW;
  }
  // Must follow each use, after the column values have been read: it makes their pointers invalid,
  // allows new bindings and ends the read that the statement holds open.
  void reset() { sqlite3_reset(stmt_); }

private:
  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
};

// The position a plain program keeps: the current row's name and identity.
struct Key {
  std::string naim;
  int64_t id = 0;
};

// The same work done by a program using the storage alone, with prepared
// statements: the floor each engine operation is measured beside. Every row
// found has its values read, as the engine reads them.
class PlainStore {
public:
  virtual ~PlainStore() = default;
  virtual Key first() = 0;
  virtual Key last() = 0;
  // A relative move by n rows in name order: the rows of the same name after
  // the identity, then the names after it; how many were passed.
  virtual int walk(Key &key, int n) = 0;
  virtual Key atOffset(int64_t offset) = 0; // the row after offset rows
  virtual Key exact(const std::string &name) = 0;
  virtual Key atLeast(const std::string &text) = 0;
  virtual void count() = 0;
  virtual void countBefore(const std::string &name) = 0;
  virtual void scanIndex() = 0;
  virtual void connectAndReadFirst() = 0; // on a connection of its own
  virtual void insert() = 0;              // a record of the model "Новая модель"
  virtual void removeInserted() = 0;
  virtual void rereadAndUpdate(const Key &key, int quantity) = 0;
};

class SqlitePlain : public PlainStore {
public:
  // The columns of each row-reading statement stand in the order rowid, Naim, Model, Kolvo, Zena,
  // which take() and rereadAndUpdate() read by number. The rowid ends each ordering so that rows
  // of one name have a fixed order.
  explicit SqlitePlain(const std::string &file)
      : file_(file), db_(openFile(file)),
        first_(db_, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH ORDER BY Naim, rowid LIMIT 1"),
        last_(db_,
              "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH ORDER BY Naim DESC, rowid DESC LIMIT 1"),
        offset_(db_,
                "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH ORDER BY Naim, rowid LIMIT 1 OFFSET ?"),
        exact_(
            db_,
            "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE Naim = ? ORDER BY Naim, rowid LIMIT 1"),
        atLeast_(db_, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE Naim >= ? ORDER BY Naim, "
                      "rowid LIMIT 1"),
        count_(db_, "SELECT count(*) FROM NALICH"),
        before_(db_, "SELECT count(*) FROM NALICH WHERE Naim < ?"),
        scan_(db_, "SELECT rowid, Naim FROM NALICH ORDER BY Naim, rowid"),
        insert_(db_, "INSERT INTO NALICH VALUES (?, ?, ?, ?)"),
        update_(db_, "UPDATE NALICH SET Naim = ?, Model = ?, Kolvo = ?, Zena = ? WHERE rowid = ?"),
        byRowid_(db_, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE rowid = ?"),
        same_(db_, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE Naim = ? AND rowid > ? "
                   "ORDER BY rowid LIMIT ?"),
        after_(db_, "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH WHERE Naim > ? ORDER BY Naim, rowid "
                    "LIMIT ?") {}
  ~SqlitePlain() override { sqlite3_close(db_); }

  Key first() override { return keyOf(first_); }
  Key last() override { return keyOf(last_); }
  // With n = 20 and 5 more rows of the current name, same_ passes those 5 and after_ is asked for
  // the other 15. When same_ finds all 20, the second statement is not run.
  int walk(Key &key, int n) override {
    int passed = 0;
    sqlite3_bind_text(*same_, 1, key.naim.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(*same_, 2, key.id);
    sqlite3_bind_int(*same_, 3, n);
    // The count is tested before the step, so no row is fetched beyond the n asked for.
    while (passed < n && same_.step())
      take(*same_, key, ++passed);
    same_.reset();
    if (passed < n) {
      // The key's name is still the one the move began with, since same_ gives only rows of that
      // name; this makes the second statement start exactly where the first ended.
      sqlite3_bind_text(*after_, 1, key.naim.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(*after_, 2, n - passed);
      while (passed < n && after_.step())
        take(*after_, key, ++passed);
      after_.reset();
    }
    return passed;
  }
  Key atOffset(int64_t offset) override {
    sqlite3_bind_int64(*offset_, 1, offset);
    return keyOf(offset_);
  }
  Key exact(const std::string &name) override {
    sqlite3_bind_text(*exact_, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    return keyOf(exact_);
  }
  Key atLeast(const std::string &text) override {
    sqlite3_bind_text(*atLeast_, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    return keyOf(atLeast_);
  }
  void count() override {
    count_.step();
    count_.reset();
  }
  void countBefore(const std::string &name) override {
    sqlite3_bind_text(*before_, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    before_.step();
    before_.reset();
  }
  void scanIndex() override {
    while (scan_.step()) {
    }
    scan_.reset();
  }
  // SQLite reads nothing from the file until a statement needs it, so the first row is read too;
  // opening alone would cost next to nothing. The SQL is compiled anew here, as a new connection
  // must do.
  void connectAndReadFirst() override {
    sqlite3 *other = nullptr;
    sqlite3_open_v2(file_.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(other,
                       "SELECT rowid, Naim, Model, Kolvo, Zena FROM NALICH ORDER BY Naim, rowid LIMIT 1", -1,
                       &s, nullptr);
    sqlite3_step(s);
    sqlite3_finalize(s);
    sqlite3_close(other);
  }
  void insert() override {
    // The same values as the engine's insert in measureSize, so both sides store equal records.
    // Literals outlive the statement, so SQLite need not copy them.
    sqlite3_bind_text(*insert_, 1, "Молоко фермер", -1, SQLITE_STATIC);
    sqlite3_bind_text(*insert_, 2, "Новая модель", -1, SQLITE_STATIC);
    sqlite3_bind_int(*insert_, 3, 5);
    sqlite3_bind_double(*insert_, 4, 12.5);
    insert_.step();
    insert_.reset();
  }
  void removeInserted() override {
    // Finds the records by the model alone. The generated models are all "Модель " and a number,
    // so no generated row is touched, and rows the engine inserted with this model go as well.
    sqlite3_exec(db_, "DELETE FROM NALICH WHERE Model = 'Новая модель'", nullptr, nullptr, nullptr);
  }
  void rereadAndUpdate(const Key &key, int quantity) override {
    sqlite3_bind_int64(*byRowid_, 1, key.id);
    byRowid_.step();
    // Copied before the reset, after which the column's pointer may no longer be used.
    std::string model = reinterpret_cast<const char *>(sqlite3_column_text(*byRowid_, 2));
    double price = sqlite3_column_double(*byRowid_, 4);
    byRowid_.reset();
    sqlite3_bind_text(*update_, 1, key.naim.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(*update_, 2, model.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(*update_, 3, quantity);
    sqlite3_bind_double(*update_, 4, price);
    sqlite3_bind_int64(*update_, 5, key.id);
    update_.step();
    update_.reset();
  }

private:
  static sqlite3 *openFile(const std::string &file) {
    sqlite3 *db = nullptr;
    checkSql(db, sqlite3_open(file.c_str(), &db), "open");
    // The engine has the same file open. If it holds the write lock, a statement here waits for up
    // to 5 seconds instead of failing at once as busy.
    sqlite3_busy_timeout(db, 5000);
    // The table file is in WAL mode, where this setting lets a commit return without syncing the
    // log to the disk.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
  }
  static void take(sqlite3_stmt *s, Key &key, int) {
    key.id = sqlite3_column_int64(s, 0);
    key.naim = reinterpret_cast<const char *>(sqlite3_column_text(s, 1));
    // Storing into volatile variables keeps the compiler from dropping values nobody uses, so the
    // cost of reading them stays in the measured time.
    volatile double sink = sqlite3_column_double(s, 4) + sqlite3_column_int(s, 3);
    (void)sink;
    volatile const unsigned char *model = sqlite3_column_text(s, 2);
    (void)model;
  }
  // Runs a statement of at most one row, whose values are already bound. Without a row the key
  // stays empty.
  static Key keyOf(Plain &statement) {
    Key key;
    if (statement.step())
      take(*statement, key, 0);
    statement.reset();
    return key;
  }

  std::string file_;
  // Must stay declared before the statements: members are made in the order of their declaration,
  // and each statement is compiled on this connection.
  sqlite3 *db_;
  Plain first_, last_, offset_, exact_, atLeast_, count_, before_, scan_, insert_, update_, byRowid_, same_,
      after_;
};

// The same statements on the server, in the order of the engine's index:
// names by the bytes of UTF-8, blanks first, ties by the identity column.
class PgPlain : public PlainStore {
public:
  // The statements are prepared here, once, so their compiling and their round trips lie outside
  // the timed work. Each row-reading one begins with columns, whose order takeAll() relies on.
  explicit PgPlain(const std::string &uri) : uri_(uri), conn_(connectPlain(uri)) {
    const std::string columns =
        "SELECT \"dbe$id\", \"Naim\", \"Model\", \"Kolvo\", \"Zena\" FROM \"NALICH\" ";
    const std::string order = " ORDER BY \"Naim\" COLLATE \"C\" NULLS FIRST, \"dbe$id\"";
    prepare("first", columns + order + " LIMIT 1");
    // Every part of the order is turned round, NULLS FIRST into NULLS LAST too. It is then the
    // exact reverse, and an index in that order can be read backwards.
    prepare("last", columns + " ORDER BY \"Naim\" COLLATE \"C\" DESC NULLS LAST, \"dbe$id\" DESC LIMIT 1");
    prepare("offset", columns + order + " LIMIT 1 OFFSET $1");
    prepare("exact", columns + "WHERE \"Naim\" COLLATE \"C\" = $1" + order + " LIMIT 1");
    prepare("atLeast", columns + "WHERE \"Naim\" COLLATE \"C\" >= $1" + order + " LIMIT 1");
    prepare("count", "SELECT count(*) FROM \"NALICH\"");
    prepare("before", "SELECT count(*) FROM \"NALICH\" WHERE \"Naim\" COLLATE \"C\" < $1");
    prepare("scan", "SELECT \"dbe$id\", \"Naim\" FROM \"NALICH\"" + order);
    prepare("insert",
            "INSERT INTO \"NALICH\" (\"Naim\", \"Model\", \"Kolvo\", \"Zena\") VALUES ($1, $2, $3, $4)");
    prepare("update", "UPDATE \"NALICH\" SET \"Naim\" = $1, \"Model\" = $2, \"Kolvo\" = $3, \"Zena\" = $4 "
                      "WHERE \"dbe$id\" = $5");
    prepare("byId", columns + "WHERE \"dbe$id\" = $1");
    prepare("same",
            columns + "WHERE \"Naim\" COLLATE \"C\" = $1 AND \"dbe$id\" > $2 ORDER BY \"dbe$id\" LIMIT $3");
    prepare("after", columns + "WHERE \"Naim\" COLLATE \"C\" > $1" + order + " LIMIT $2");
  }
  ~PgPlain() override { PQfinish(conn_); }

  Key first() override { return keyOf(run("first", {})); }
  Key last() override { return keyOf(run("last", {})); }
  // One round trip if the current name has n more rows, otherwise two: with 5 rows found of 20,
  // the second statement asks for the other 15.
  int walk(Key &key, int n) override {
    PGresult *same = run("same", {key.naim, std::to_string(key.id), std::to_string(n)});
    int passed = takeAll(same, key);
    if (passed < n)
      passed += takeAll(run("after", {key.naim, std::to_string(n - passed)}), key);
    return passed;
  }
  Key atOffset(int64_t offset) override { return keyOf(run("offset", {std::to_string(offset)})); }
  Key exact(const std::string &name) override { return keyOf(run("exact", {name})); }
  Key atLeast(const std::string &text) override { return keyOf(run("atLeast", {text})); }
  void count() override { PQclear(run("count", {})); }
  void countBefore(const std::string &name) override { PQclear(run("before", {name})); }
  // Row by row, as a scan that keeps none of them: the whole result held would be the peak memory.
  void scanIndex() override {
    // Counted by hand, as this statement does not go through run(). All the rows of one answer
    // count as one trip.
    ++gPlainTrips;
    check(PQsendQueryPrepared(conn_, "scan", 0, nullptr, nullptr, nullptr, 0) == 1, "scan");
    // Works only between sending the query and taking its first result.
    check(PQsetSingleRowMode(conn_) == 1, "single-row mode");
    while (PGresult *row = PQgetResult(conn_))
      PQclear(row);
  }
  void connectAndReadFirst() override {
    PGconn *other = connectPlain(uri_);
    gPlainTrips += 2; // connecting, then the statement
    PQclear(PQexec(other, "SELECT \"dbe$id\", \"Naim\", \"Model\", \"Kolvo\", \"Zena\" FROM \"NALICH\" "
                          "ORDER BY \"Naim\" COLLATE \"C\" NULLS FIRST, \"dbe$id\" LIMIT 1"));
    PQfinish(other);
  }
  void insert() override { PQclear(run("insert", {"Молоко фермер", "Новая модель", "5", "12.5"})); }
  void removeInserted() override {
    ++gPlainTrips;
    execPlain(conn_, "DELETE FROM \"NALICH\" WHERE \"Model\" = 'Новая модель'");
  }
  void rereadAndUpdate(const Key &key, int quantity) override {
    PGresult *row = run("byId", {std::to_string(key.id)});
    // The values are copied out because PQclear frees the memory they point into. The price stays
    // text and goes back as the server wrote it, with no conversion to a double.
    const std::string model = PQgetvalue(row, 0, 2), price = PQgetvalue(row, 0, 4);
    PQclear(row);
    PQclear(run("update", {key.naim, model, std::to_string(quantity), price, std::to_string(key.id)}));
  }

private:
  void prepare(const char *name, const std::string &sql) {
    // No parameter types are given: the server infers them from the statement, and run() sends
    // each value as text.
    PGresult *result = PQprepare(conn_, name, sql.c_str(), 0, nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
      std::fprintf(stderr, "engine-bench: %s: %s", sql.c_str(), PQerrorMessage(conn_));
      std::exit(1);
    }
    PQclear(result);
  }
  // Sends one prepared statement and waits for its answer, one round trip. The caller owns the
  // result and must free it, directly or through takeAll() or keyOf(). A failed statement ends the
  // process, so callers need not look at the status.
  PGresult *run(const char *name, const std::vector<std::string> &params) {
    std::vector<const char *> values;
    for (const std::string &param : params)
      values.push_back(param.c_str());
    ++gPlainTrips;
    PGresult *result =
        PQexecPrepared(conn_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      std::fprintf(stderr, "engine-bench: %s: %s", name, PQerrorMessage(conn_));
      std::exit(1);
    }
    return result;
  }
  // Takes every row of a result, the last one's key kept; frees the result.
  static int takeAll(PGresult *result, Key &key) {
    const int rows = PQntuples(result);
    for (int row = 0; row < rows; ++row) {
      key.id = std::atoll(PQgetvalue(result, row, 0));
      key.naim = PQgetvalue(result, row, 1);
      volatile double sink = std::atof(PQgetvalue(result, row, 4)) + std::atoi(PQgetvalue(result, row, 3));
      (void)sink;
      volatile const char *model = PQgetvalue(result, row, 2);
      (void)model;
    }
    PQclear(result);
    return rows;
  }
  static Key keyOf(PGresult *result) {
    Key key;
    takeAll(result, key);
    return key;
  }

  std::string uri_;
  PGconn *conn_;
};

std::unique_ptr<PlainStore> plainStore(long records) {
  if (onServer())
    return std::make_unique<PgPlain>(databaseOf(records));
  return std::make_unique<SqlitePlain>((tableDirectory(records) / "NALICH.DB").string());
}

// -- Measuring --------------------------------------------------------------

// What a count of round trips reads: the engine's or the plain program's.
using TripCounter = unsigned long long (*)();
unsigned long long engineTrips() { return dbe_postgresql_round_trips(); }
unsigned long long plainTrips() { return gPlainTrips; }

// One run of work: its median time in microseconds and its mean round trips.
struct Timing {
  double us = 0;
  double trips = 0;
};

// The work runs runs + 1 times: the first run fills the caches and is neither timed nor counted in
// the trips. Work that changes something must allow for it, as 30 measured inserts leave 31
// records. The work is timed as a whole, so a batch of 1000 moves gives the time of the batch.
Timing measure(int runs, const std::function<void()> &work, TripCounter trips) {
  std::vector<double> times;
  work(); // warm
  const unsigned long long before = trips();
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // The middle of the sorted times, index 4 of 9 or index 100 of 200, so a few slow runs do not
  // shift it. The trips are a mean and may be a fraction.
  return {times[times.size() / 2], static_cast<double>(trips() - before) / runs};
}
Timing engineMeasure(int runs, const std::function<void()> &work) { return measure(runs, work, engineTrips); }
Timing plainMeasure(int runs, const std::function<void()> &work) { return measure(runs, work, plainTrips); }

// One row of the printed table: times in microseconds and round trips, each for both sides.
struct Result {
  std::string operation;
  double engine = 0;
  double plain = 0;
  double engineTrips = 0;
  double plainTrips = 0;
};

// Everything one size measures, written to a pipe as lines
// "operation<TAB>engine<TAB>plain<TAB>engine trips<TAB>plain trips" and "peak<TAB>kilobytes".
void measureSize(long records, FILE *out) {
  const std::string target = databaseOf(records);
  std::vector<Result> results;
  auto names = productNames();
  // Index 100 of the 300 names, "Сахар отборное".
  const std::string exactName = names[names.size() / 3];
  const char *const prefix = "мОЛОКО ф"; // matches "Молоко фермер" in another case
  // The plain side looks for the first name not less than this text. In byte order that is "Молоко
  // фермер", the only product name that begins with it, so no search that ignores case is needed.
  const char *const plainPrefix = "Молоко ф";

  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;
  dbe_cursor *cursor = nullptr;
  dbe_record *record = nullptr;
  check(api().engine_open(&engine) == DBE_OK, "engine_open");
  check(api().database_open(engine, target.c_str(), &database) == DBE_OK, "database_open");

  std::unique_ptr<PlainStore> plain = plainStore(records);

  // Leaves the cursor on the first record in name order, the order the plain statements use. Each
  // call makes a new cursor, and the one before must have been closed.
  auto openCursor = [&] {
    check(api().cursor_open(database, "NALICH.DB", DBE_OPEN_READ_WRITE, &cursor) == DBE_OK, "cursor_open");
    check(api().cursor_set_index(cursor, "Naim") == DBE_OK, "set_index");
    check(api().cursor_first(cursor, nullptr) == DBE_OK, "first");
  };
  // Uses the record made by record_new further down, so it may be called only after that.
  auto readCurrent = [&] { check(api().cursor_read(cursor, record) == DBE_OK, "read"); };
  auto add = [&](const char *operation, Timing engineTiming, Timing plainTiming) {
    results.push_back({operation, engineTiming.us, plainTiming.us, engineTiming.trips, plainTiming.trips});
  };

  // The first count of a cursor counts the table; later ones are cached.
  int64_t n = 0;
  std::vector<double> firstCounts;
  unsigned long long firstCountTrips = 0;
  for (int i = 0; i < 5; ++i) {
    openCursor();
    // Taken after the cursor is open, so that only the count's own time and trips are recorded.
    const unsigned long long before = engineTrips();
    auto start = Clock::now();
    check(api().cursor_count(cursor, &n) == DBE_OK, "count");
    firstCounts.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    firstCountTrips += engineTrips() - before;
    api().cursor_close(cursor);
  }
  std::sort(firstCounts.begin(), firstCounts.end());
  // Index 2 of the five sorted times is their median; the trips are averaged over the five.
  add("first record count", {firstCounts[2], firstCountTrips / 5.0},
      plainMeasure(5, [&] { plain->count(); }));

  add("open",
      engineMeasure(20,
                    [&] {
                      openCursor();
                      api().cursor_close(cursor);
                    }),
      plainMeasure(20, [&] { plain->connectAndReadFirst(); }));

  // This cursor stays open for all the rows that follow, and the writes at the end use it too.
  openCursor();
  check(api().record_new(cursor, &record) == DBE_OK, "record_new");
  // The first count starts the position sketch on another thread; what
  // follows measures the cursor once it is built (a scan of the index).
  add("index scan (the sketch's build)", {}, plainMeasure(1, [&] { plain->scanIndex(); }));
  api().cursor_count(cursor, &n);
  // The wait grows with the table: 50.5 ms for 1000 records, 550 ms for a million.
  usleep(static_cast<useconds_t>(50000 + records / 2));
  add("first",
      engineMeasure(200,
                    [&] {
                      api().cursor_first(cursor, nullptr);
                      readCurrent();
                    }),
      plainMeasure(200, [&] { plain->first(); }));
  add("last",
      engineMeasure(200,
                    [&] {
                      api().cursor_last(cursor, nullptr);
                      readCurrent();
                    }),
      plainMeasure(200, [&] { plain->last(); }));

  Key key;
  // Relative moves from the first record; one that reaches the end goes on
  // from the first again, so that every size passes as many records.
  auto engineMoves = [&](int moves, int by) {
    // Starts each batch at the same record, so that the runs pass over the same rows and their
    // times can be compared.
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
    // The key is declared outside, so it keeps the place where the last batch ended; the page row
    // below starts from there.
    key = plain->first();
    for (int i = 0; i < moves; ++i)
      if (plain->walk(key, by) < by)
        key = plain->first();
  };
  add("next x1000", engineMeasure(9, [&] { engineMoves(1000, 1); }),
      plainMeasure(9, [&] { plainMoves(1000, 1); }));
  add("100 moves by 20", engineMeasure(9, [&] { engineMoves(100, 20); }),
      plainMeasure(9, [&] { plainMoves(100, 20); }));
  std::vector<dbe_record *> page(20);
  for (auto &pageRecord : page)
    check(api().record_new(cursor, &pageRecord) == DBE_OK, "record_new");
  add("page of 20 (fetch)",
      engineMeasure(200,
                    [&] {
                      int fetched = 0;
                      api().cursor_fetch(cursor, 1, 20, page.data(), &fetched);
                    }),
      plainMeasure(200, [&] {
        // A copy, so that each run reads the same 20 rows instead of moving on.
        Key at = key;
        plain->walk(at, 20);
      }));

  add("go to middle record number",
      engineMeasure(5,
                    [&] {
                      int found = 0;
                      api().cursor_goto_number(cursor, records / 2, &found);
                      readCurrent();
                    }),
      plainMeasure(5, [&] { plain->atOffset(records / 2 - 1); }));
  // Numbers all over the table, so that no answer is one kept from before.
  int spread = 0;
  // Steps through seven numbers from the first record to the last. With 1000 records they come as
  // 167, 334, 500, 667, 833, 1000 and 1, then again from 167. Both sides draw from the same
  // counter.
  auto nextNumber = [&] { return 1 + (records - 1) * (++spread % 7) / 6; };
  add("go to a record number",
      engineMeasure(21,
                    [&] {
                      int found = 0;
                      api().cursor_goto_number(cursor, nextNumber(), &found);
                      readCurrent();
                    }),
      plainMeasure(7, [&] { plain->atOffset(nextNumber() - 1); }));
  // A jump by key, then its record number: the plain statement counts the
  // names before it by the index.
  int jump = 0;
  add("record number after a jump",
      engineMeasure(21,
                    [&] {
                      int found = 0;
                      // 7 and 300 have no common factor, so the steps go through all the names
                      // before one comes again, and neighbouring jumps land on different names.
                      // The first is index 7, "Молоко люкс".
                      const std::string &name = names[(++jump * 7) % names.size()];
                      api().cursor_locate(cursor, 0, name.c_str(), DBE_LOCATE_EXACT, &found);
                      int64_t number = 0;
                      api().cursor_number(cursor, &number);
                    }),
      plainMeasure(21, [&] {
        const std::string &name = names[(++jump * 7) % names.size()];
        plain->exact(name);
        plain->countBefore(name);
      }));
  // A locate of the first column, then a read of the record found.
  auto locating = [&](const char *row, const char *text, dbe_locate_mode mode) {
    return engineMeasure(200, [&, row, text, mode] {
      int found = 0;
      api().cursor_locate(cursor, 0, text, mode, &found);
      // A search that finds nothing ends the run, so a miss is never reported as a fast locate.
      check(found, row);
      readCurrent();
    });
  };
  add("locate exact", locating("locate exact", exactName.c_str(), DBE_LOCATE_EXACT),
      plainMeasure(200, [&] { plain->exact(exactName); }));
  add("locate prefix", locating("locate prefix", prefix, DBE_LOCATE_PREFIX_NOCASE),
      plainMeasure(200, [&] { plain->atLeast(plainPrefix); }));
  add("locate prefix, stored case",
      locating("locate prefix, stored case", plainPrefix, DBE_LOCATE_PREFIX_NOCASE),
      plainMeasure(200, [&] { plain->atLeast(plainPrefix); }));
  add("record count", engineMeasure(200, [&] { api().cursor_count(cursor, &n); }),
      plainMeasure(3, [&] { plain->count(); }));

  // Writes: each inserted record is deleted again, untimed, afterwards.
  auto setText = [&](int column, const char *text) {
    dbe_value v{};
    v.text = text;
    // The length is in bytes, not letters: "Новая модель" has 12 characters and 23 bytes in UTF-8.
    v.length = std::strlen(text);
    api().record_set(record, column, &v);
  };
  // Fills both number members: the quantity in column 2 is given as the integer, the price in
  // column 3 as the number, and the other one is 0.
  auto setNumber = [&](int column, int64_t integer, double number) {
    dbe_value v{};
    v.integer = integer;
    v.number = number;
    api().record_set(record, column, &v);
  };
  add("insert and post",
      engineMeasure(30,
                    [&] {
                      api().record_clear(record);
                      setText(0, "Молоко фермер");
                      setText(1, "Новая модель");
                      setNumber(2, 5, 0);
                      setNumber(3, 0, 12.5);
                      check(api().cursor_insert(cursor, record) == DBE_OK, "insert");
                    }),
      plainMeasure(30, [&] { plain->insert(); }));
  // Removes the records of both sides, 31 from each with the warm run, as they carry the same
  // model. The kept table has its generated rows again for the next run of the bench.
  plain->removeInserted();

  int found = 0;
  // Both sides look up their record before the timing starts, so the row below measures the change
  // and not the search.
  api().cursor_locate(cursor, 0, exactName.c_str(), DBE_LOCATE_EXACT, &found);
  const Key changed = plain->exact(exactName);
  int quantity = 0;
  add("modify and post",
      engineMeasure(30,
                    [&] {
                      check(api().cursor_lock(cursor, record) == DBE_OK, "lock");
                      // The number rises with each call, so that each post stores a new value.
                      // Both sides share the counter.
                      setNumber(2, ++quantity % 1000, 0);
                      check(api().cursor_modify(cursor, record) == DBE_OK, "modify");
                    }),
      // Read the record again, then store it changed.
      plainMeasure(30, [&] { plain->rereadAndUpdate(changed, ++quantity % 1000); }));

  for (auto *pageRecord : page)
    api().record_free(pageRecord);
  api().record_free(record);
  api().cursor_close(cursor);
  api().database_close(database);
  api().engine_close(engine);
  // Closes the plain program's connection before the figures are written.
  plain.reset();

  // The format runChild() reads back; a change here needs the same change there. An operation's
  // name must hold no tab, because the first tab ends it.
  for (const auto &r : results)
    std::fprintf(out, "%s\t%f\t%f\t%f\t%f\n", r.operation.c_str(), r.engine, r.plain, r.engineTrips,
                 r.plainTrips);
  // VmHWM is the largest resident memory the process has had, in kilobytes. It covers the whole
  // child, the plain program's part as well as the engine's.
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
    // Leaves without flushing standard output: the child has a copy of whatever the parent had
    // buffered, which would otherwise be printed twice.
    _exit(0);
  }
  // The parent must give up its copy of the writing end, or the reading loop would never see the
  // end of the input.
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
      // Kilobytes to megabytes: 20480 gives 20.0.
      report.peakMb = std::atof(text.c_str() + tab + 1) / 1024.0;
      continue;
    }
    Result r;
    r.operation = name;
    std::sscanf(text.c_str() + tab + 1, "%lf\t%lf\t%lf\t%lf", &r.engine, &r.plain, &r.engineTrips,
                &r.plainTrips);
    report.results.push_back(r);
  }
  std::fclose(in);
  int status = 0;
  // Waits only after reading to the end. The other way round, a child blocked on a full pipe would
  // never exit.
  waitpid(child, &status, 0);
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "measuring child");
  return report;
}

// Generates in a child of its own, so that memory used for filling a table does not stay in the
// parent, from which the measuring child is forked next.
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

// Compares with the names given in measureSize(). A row renamed there without a change here
// silently drops out of worst-move-ratio.
bool isRelativeMove(const std::string &operation) {
  return operation == "next x1000" || operation == "100 moves by 20";
}

// Rows whose work is to pass over the whole table, so their time has to rise with its size; they
// are kept out of size-growth. The names must match those in measureSize().
bool growsByNature(const std::string &operation) {
  return operation == "first record count" || operation == "index scan (the sketch's build)";
}
} // namespace

int main(int argc, char **argv) {
  std::vector<long> sizes;
  int first = 1;
  // A slash or a colon tells a target from a record count, so a directory beside the caller is
  // written ./data and not data.
  if (argc > 1 && (std::strchr(argv[1], '/') || std::strchr(argv[1], ':')))
    gTarget = argv[first++];
  for (int i = first; i < argc; ++i) {
    // Replaces the sizes collected so far: --size 50000 measures 1000 and 50000, which gives the
    // summary a small table to compare with.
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
    std::printf("%-32s %14s %14s %8s", "operation", "engine us", "plain us", "ratio");
    std::printf(onServer() ? " %22s\n" : "\n", "round trips engine/plain");
    for (const auto &r : report.results) {
      std::printf("%-32s %14.1f %14.1f %8.2f", r.operation.c_str(), r.engine, r.plain,
                  r.plain > 0 ? r.engine / r.plain : 0.0);
      if (onServer())
        std::printf(" %12.2f / %-9.2f", r.engineTrips, r.plainTrips);
      std::printf("\n");
    }
  }

  // The map is sorted by record count, so these are the smallest and largest sizes in whatever
  // order they were given. With one size both are the same report, and the memory growth is 0.0.
  const SizeReport &small = reports.begin()->second;
  const SizeReport &large = reports.rbegin()->second;
  double worstMove = 0, growth = 0;
  for (size_t i = 0; i < large.results.size(); ++i) {
    const Result &r = large.results[i];
    if (isRelativeMove(r.operation) && r.plain > 0)
      worstMove = std::max(worstMove, r.engine / r.plain);
    // Rows are paired by position, which holds because each size records the same operations in
    // the same order. An engine time of 12 us on the small table and 15 us on the large one is a
    // growth of 1.25, and the largest such value is kept.
    if (!growsByNature(r.operation) && i < small.results.size() && small.results[i].engine > 0)
      growth = std::max(growth, r.engine / small.results[i].engine);
  }
  std::printf("\nsummary: worst-move-ratio=%.2f size-growth=%.2f memory-growth-mb=%.1f\n", worstMove, growth,
              large.peakMb - small.peakMb);
  return 0;
}
