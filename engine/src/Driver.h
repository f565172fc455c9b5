#pragma once
#include "EngineError.h"
#include "Value.h"
#include "dbengine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the engine knows of a column.
struct ColumnDef {
  std::string name;
  dbe_kind kind = DBE_KIND_UNKNOWN;
  int size = 0;
  bool required = false;
  bool readOnly = false;
  bool hasDefault = false;  // a blank value stored in a new record takes the default
  bool neverBlank = false;  // NOT NULL in the storage: orders need not say where blanks sort
  std::string declaredType; // as the table declares it, "" for none
  int precision = 0;        // Decimal: 0 when not declared
  int scale = -1;           // Decimal: -1 when not declared
  bool textExact = true;    // Unknown kinds: a text written is read back unchanged
};

// What the engine knows of an index.
struct IndexDef {
  std::string name; // "" for a primary key without a name of its own
  std::vector<int> columns;
  bool isDefault = false;
  bool unique = false;
};

// The columns of an order (empty: row id order); ties go by row id.
using Order = std::vector<int>;

// Forward through an order (+1) or backward (-1).
enum class Direction { Forward = 1, Backward = -1 };

// The rows passed by a walk and the row where it stopped; the rows passed
// before it, nearest to it first, when the storage read them whole.
struct Walk {
  int64_t passed = 0;
  std::optional<Row> reached;
  std::optional<std::vector<Row>> before;
};

// The rows on either side of a place, nearest first, and, when asked,
// how many rows stand from a given row up to the first row after.
struct Beside {
  std::vector<Row> before, after;
  std::optional<int64_t> counted;
};

// A row to count from along with a read of rows beside a place (see
// fetchBeside), and the most rows worth counting.
struct CountFrom {
  Place place;
  int64_t limit = 0;
  bool operator==(const CountFrom &) const = default;
};

// Reads every place of an order, first to last, on a connection of its own,
// so that it may run on another thread while the table is used.
class OrderScan {
public:
  virtual ~OrderScan() = default;
  // Calls visit with each place in turn until it returns false.
  virtual void forEach(const std::function<bool(const Place &)> &visit) = 0;
};

// How a stream of records is stored (TableDriver::bulkWriter): each added,
// or, matched, stored over the given columns of the record whose column
// holds the same value (added when none does).
struct BulkMatch {
  int column = -1;
  std::vector<bool> given; // by column: the values the stream gives
};

// What a stream of records stored.
struct BulkTotals {
  int64_t added = 0;
  int64_t updated = 0;
};

// A failure of a stream that is about one of its records: its number in
// the stream, counted from 1.
class BulkRecordError : public EngineError {
public:
  BulkRecordError(const EngineError &error, int64_t record) : EngineError(error), record_(record) {}
  int64_t record() const { return record_; }

private:
  int64_t record_;
};

// Records streamed into a table inside the caller's transaction: a storage
// may send them on before it has checked them, and say what it refuses by
// a later put or by finish at the latest. Destroyed unfinished, the stream
// is given up; the caller's rollback undoes what it stored.
class BulkWriter {
public:
  virtual ~BulkWriter() = default;
  // values cover every column, as for TableDriver::insert.
  virtual void put(const Values &values) = 0;
  virtual BulkTotals finish() = 0;
};

// What a change stamp says: a value that changes whenever another connection
// has changed the table, or nothing when the driver cannot tell (count again).
using ChangeStamp = std::optional<int64_t>;

// One open table of a storage driver. Reads go through orders and places, so
// the cursor above it never sees the storage's query language. No call keeps
// a read transaction open after it returns. A row's identity (Row::rowid) is
// the driver's own, stable across updates.
class TableDriver {
public:
  virtual ~TableDriver() = default;

  virtual bool readOnly() const = 0;
  // Whether each read is a round trip to a server: then reading more along
  // with a read made anyway costs less than reading again.
  virtual bool remote() const { return false; }
  virtual const std::vector<ColumnDef> &columns() const = 0;
  virtual const std::vector<IndexDef> &indexes() const = 0;

  // The first row of an order in a direction (the last row when backward).
  virtual std::optional<Row> end(const Order &order, Direction direction) = 0;
  // Up to count rows from that end, the end's row first. The default reads
  // the end, then the rows after it.
  virtual std::vector<Row> endRows(const Order &order, Direction direction, int count);
  // endRows, and the row at the other end in the same read. The default
  // reads only endRows.
  virtual std::vector<Row> endRowsWithOtherEnd(const Order &order, Direction direction, int count,
                                               std::optional<Row> &otherEnd) {
    (void)otherEnd;
    return endRows(order, direction, count);
  }
  // Up to before rows before one place and after rows after another (the
  // same, or the next). With countFrom, also how many rows stand from that
  // row (itself included) up to the rows after, none when it does not stand
  // within the limit rows before them or the storage cannot tell; a record
  // number then needs no walk of its own. The default fetches one side,
  // then the other, and counts nothing; a server does all at once.
  virtual Beside fetchBeside(const Order &order, const Place &beforePlace, int before,
                             const Place &afterPlace, int after, const CountFrom *countFrom);
  // Whether another table's round trips are this one's (one connection to a
  // server): then what one reads may travel along with the other's reads.
  virtual bool sharesRoundTrips(const TableDriver &) const { return false; }
  // fetchBeside's read, sent along with the next round trip of a table that
  // shares them: the next fetchBeside of the same arguments is answered
  // from it when no other round trip came between. The default reads nothing.
  virtual void fetchBesideAlong(const Order &, const Place &, int, const Place &, int, const CountFrom *) {}
  // Up to limit rows strictly after (before) a place, nearest first.
  virtual std::vector<Row> fetch(const Order &order, const Place &from, Direction direction, int limit) = 0;
  // Passes up to n rows from a place; the row reached is the last passed.
  virtual Walk walk(const Order &order, const Place &from, Direction direction, int64_t n) = 0;
  // Passes up to n rows from a place (from the end of the order the
  // direction leaves when from is null) by the order's keys alone, calling
  // visit with each row id passed until it returns false; returns how many
  // rows were passed. The default reads whole rows; a storage with indexes
  // reads the index only.
  virtual int64_t walkKeys(const Order &order, const Place *from, Direction direction, int64_t n,
                           const std::function<bool(int64_t rowid)> &visit);
  // A scan of an order that may run on another thread; none when the
  // storage cannot open one.
  virtual std::unique_ptr<OrderScan> scanOrder(const Order &) { return nullptr; }
  // How many rows stand before a place in an order.
  virtual int64_t countBefore(const Order &order, const Place &place) = 0;
  virtual int64_t count() = 0;
  virtual std::optional<Row> read(int64_t rowid) = 0;

  // The first row in an order whose column equals a value (of the column's
  // kind; letter case counts).
  virtual std::optional<Row> firstEqual(const Order &order, int column, const Value &value) = 0;
  // The first row in an order whose text column is at least text.
  virtual std::optional<Row> firstAtLeast(const Order &order, int column, const std::string &text) = 0;
  // The smallest text of a column that is at least text.
  virtual std::optional<std::string> smallestAtLeast(int column, const std::string &text) = 0;

  // Writes; values cover every column, read-only ones are left to the storage.
  // An insert leaves blank values of columns with a default to the default.
  virtual int64_t insert(const Values &values) = 0;
  // Writes the values of the columns marked changed (the others keep what is
  // stored, even a value this engine cannot represent); false: no such row.
  // An update or a delete under the record's lock may release it with the
  // write, which the caller does right after it anyway.
  virtual bool update(int64_t rowid, const Values &values, const std::vector<bool> &changed) = 0;
  virtual bool remove(int64_t rowid) = 0; // false: no such row
  // Bulk work, whose round trips to a server do not grow with the rows.
  // Every row of an order, first to last, as one moment (the database's
  // transaction's when one is open), until visit returns false. visit runs
  // on the caller's thread and uses no table of the same connection
  // meanwhile: a storage may be reading the next rows as it runs.
  virtual void readAll(const Order &order, const std::function<bool(const Row &)> &visit) = 0;
  // Removes every row; how many there were.
  virtual int64_t removeAll() = 0;
  // A stream of rows into the table; no match adds each. The default
  // stores each row as insert and update do.
  virtual std::unique_ptr<BulkWriter> bulkWriter(const std::optional<BulkMatch> &match);
  // An update or a delete of a record only as it was read: false also when
  // its row reads otherwise now (another program changed it, or its row id
  // names another record by now). The default reads the row first; a
  // storage may compare in the write itself.
  virtual bool updateAsRead(int64_t rowid, const Values &asRead, const Values &values,
                            const std::vector<bool> &changed);
  virtual bool removeAsRead(int64_t rowid, const Values &asRead);
  // A write outside a transaction may leave its commit to go with the
  // table's next call, so that reading what it changed costs no round trip
  // of its own; the write's failure may then come from that call. settle
  // commits it when the caller reads nothing more.
  virtual void settle() {}
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;

  // What another program's change to the table moves. A storage that reads
  // it along with its statements answers the first question after one of
  // them from that reading.
  virtual ChangeStamp changeStamp() = 0;
  // The same for a check within one of the engine's own calls, which is no
  // question of its caller's: the reading still answers the next question.
  virtual ChangeStamp peekChangeStamp() { return changeStamp(); }

  // The write lock of one record, shared with every program that respects
  // it and freed when the holder ends. A table holds at most one: taking
  // another releases the first. false: another program or cursor holds it.
  // Taken so for one write (unlockRecord follows it).
  virtual bool lockRecord(int64_t rowid) = 0;
  // Takes the lock, kept while the record is edited, and reads the record as
  // it is stored now; locked false: another holds it (nothing is read). A
  // storage may do both at once.
  virtual std::optional<Row> lockAndRead(int64_t rowid, bool &locked);
  // lockAndRead's lock and read, sent along with the next round trip of a
  // table that shares them (sharesRoundTrips): the next lockAndRead of the
  // record is answered from it when no other round trip came between. A
  // lock so taken is held as lockAndRead's is. The default sends nothing.
  virtual void lockAndReadAlong(int64_t rowid) { (void)rowid; }
  // From here to endPrefixSearch, a lock that rides along with this table's
  // round trips (lockAndReadAlong of another table) is taken only where some
  // value of column starts with prefix, letter case ignored: the edit it is
  // for follows only a search that finds. The default sends nothing.
  virtual void lockAlongOnlyIfPrefixFound(int column, const std::string &prefix) {
    (void)column, (void)prefix;
  }
  virtual void endPrefixSearch() {}
  virtual void unlockRecord() = 0;
  // unlockRecord, the release sent along with the table's next statement,
  // or by settle when none follows.
  virtual void unlockWithNext() { unlockRecord(); }
  // Whether the lock is still held: a server's ends with the session, which
  // may have ended unseen since the last call.
  virtual bool holdsRecordLock(int64_t rowid) = 0;

  // Where the table is kept, for failure texts: a file, or a server's table.
  virtual const std::string &location() const = 0;
};

// A column of a table to create, already checked by the engine.
struct ColumnSpec {
  std::string name;
  // What the column is: each driver chooses its own declared type for it.
  dbe_kind kind = DBE_KIND_UNKNOWN;
  int size = 0;      // characters, for the text kinds
  int precision = 0; // Decimal: 0 when not declared
  int scale = -1;    // Decimal: -1 when not declared
  // The declaration as given, in the declared types of the table file
  // format, e.g. "VARCHAR(20)": what a file of that format stores.
  std::string type;
  bool notNull = false;
  bool primaryKey = false;
  bool autoIncrement = false;
  std::optional<std::string> defaultValue; // a literal: a number or a quoted text
};

// What a database holds besides its tables, checked: what is wrong, and
// what the check tidied or could not check.
struct DatabaseCheck {
  std::vector<std::string> problems;
  std::vector<std::string> notes;
};

// A record locked for editing now, and who holds it.
struct HeldRecordLock {
  std::string table;   // its real name
  std::string key;     // "column=value" of its primary key, or of its identity
  std::string session; // the holder's session name: its program and workstation
  std::string since;   // when the holder last ran a statement ("" when not shown): the lock is no younger
  int64_t process = 0; // the holder's process on the server
};

// How far a long piece of work is: done of total (bytes).
using WorkProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// The tables of one database of a driver: found, opened and created by name,
// a name matched ignoring letter case. Names and column lists reach it
// already checked by the engine.
class DatabaseDriver {
public:
  virtual ~DatabaseDriver() = default;
  // Where an existing table is kept (see TableDriver::location); none when absent.
  virtual std::optional<std::string> find(const std::string &table) = 0;
  // DBE_ERR_TABLE_NOT_FOUND; DBE_ERR_READ_ONLY when writing was asked and is not possible.
  virtual std::unique_ptr<TableDriver> open(const std::string &table, bool readOnly) = 0;
  // DBE_ERR_TABLE_EXISTS, DBE_ERR_BAD_DEFINITION.
  virtual void createTable(const std::string &table, const std::vector<ColumnSpec> &columns) = 0;
  virtual void createIndex(const std::string &table, const std::string &index,
                           const std::vector<std::string> &columns) = 0;
  // The names of the database's tables, sorted.
  virtual std::vector<std::string> tableNames() = 0;
  // Copies a table whole into another database of the same driver (made, or
  // replaced in one transaction), consistent while other programs write it.
  virtual void copyTable(const std::string &table, DatabaseDriver &target);
  // Adds to a table another program made what the driver needs to write it;
  // false when it needs nothing (the default: every table of the storage
  // can be written as it is). DBE_ERR_TABLE_NOT_FOUND.
  virtual bool adoptTable(const std::string &table);
  // The damage a table shows, empty when it is sound, and where it is kept.
  virtual std::vector<std::string> checkTable(const std::string &table, std::string &location);
  virtual DatabaseCheck checkDatabase() { return {}; }
  // Brings the objects the driver keeps in the database besides the tables
  // to its current version; the versions before and after, both 0 where it
  // keeps none (the default).
  struct Upgrade {
    int from = 0;
    int to = 0;
  };
  virtual Upgrade upgrade() { return {}; }
  // The records of the database's tables locked for editing now, by every
  // program; DBE_ERR_DRIVER where the storage does not tell who holds a lock.
  virtual std::vector<HeldRecordLock> recordLocks();

  // Whether one transaction of the storage can hold every table (begin).
  virtual bool spansTables() const { return false; }
  // Until commit or rollback, every table of the database is read and
  // written in one transaction: read-only, all are read as of one moment;
  // else every write, tables made included, is one change.
  virtual void begin(bool readOnly);
  virtual void commit();
  virtual void rollback(); // never throws
  // Puts the tables of a backup (a database of this driver) in place of the
  // tables of the same names, all of them or, when one fails, none; telling
  // progress how far it is, where it can.
  virtual void restoreTables(DatabaseDriver &backup, const std::vector<std::string> &tables,
                             const WorkProgress &progress);
};

// A storage driver: the databases of one storage kind, named by an alias's target.
class StorageDriver {
public:
  virtual ~StorageDriver() = default;
  virtual bool serves(const std::string &target) const = 0;
  // Whether a target carries a secret (a password) that no file may hold readable by others.
  virtual bool holdsSecret(const std::string &) const { return false; }
  // What using a target risks, as a warning a person can act on; "" for nothing.
  virtual std::string warningFor(const std::string &) const { return ""; }
  virtual std::unique_ptr<DatabaseDriver> openDatabase(const std::string &target) = 0;
};
