#pragma once
#include "Driver.h"
#include "drivers/sqlite/RecordLock.h"
#include "drivers/sqlite/SqliteSchema.h"
#include "drivers/sqlite/SqliteStatement.h"
#include "sql/OrderSql.h"

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

struct sqlite3;

// A table file opened with SQLite: one connection of its own, statements
// prepared once and kept, each reset before a call returns. The record
// identity is the row id; record locks are byte locks of "<file>.lck".
class SqliteTable : public TableDriver {
public:
  // Takes over an open connection whose schema has been read.
  SqliteTable(sqlite3 *db, SqliteSchema schema, std::string file, bool readOnly);
  ~SqliteTable() override;

  bool readOnly() const override { return readOnly_; }
  const std::vector<ColumnDef> &columns() const override { return schema_.columns; }
  const std::vector<IndexDef> &indexes() const override { return schema_.indexes; }

  std::optional<Row> end(const Order &order, Direction direction) override;
  std::vector<Row> fetch(const Order &order, const Place &from, Direction direction, int limit) override;
  Walk walk(const Order &order, const Place &from, Direction direction, int64_t n) override;
  int64_t walkKeys(const Order &order, const Place *from, Direction direction, int64_t n,
                   const std::function<bool(int64_t rowid)> &visit) override;
  std::unique_ptr<OrderScan> scanOrder(const Order &order) override;
  int64_t countBefore(const Order &order, const Place &place) override;
  int64_t count() override;
  std::optional<Row> read(int64_t rowid) override;

  std::optional<Row> firstEqual(const Order &order, int column, const Value &value) override;
  std::optional<Row> firstAtLeast(const Order &order, int column, const std::string &text) override;
  std::optional<std::string> smallestAtLeast(int column, const std::string &text) override;

  int64_t insert(const Values &values) override;
  bool update(int64_t rowid, const Values &values, const std::vector<bool> &changed) override;
  bool remove(int64_t rowid) override;
  // One statement stepped through the table: one moment of the file.
  void readAll(const Order &order, const std::function<bool(const Row &)> &visit) override;
  int64_t removeAll() override;
  // A stream adds its records by many at once (SqliteBulkWriter.h); one
  // into an empty table, first in its transaction, goes through a rollback
  // journal while no other connection has the file open (SqliteJournal.h),
  // and the transaction's end brings back the log.
  std::unique_ptr<BulkWriter> bulkWriter(const std::optional<BulkMatch> &match) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  ChangeStamp changeStamp() override;
  bool lockRecord(int64_t rowid) override { return lock_.acquireForWrite(rowid); }
  std::optional<Row> lockAndRead(int64_t rowid, bool &locked) override;
  void unlockRecord() override { lock_.release(); }
  bool holdsRecordLock(int64_t rowid) override { return lock_.holds(rowid); }
  const std::string &location() const override { return file_; }

  // For a stream of records (SqliteBulkWriter.h): which columns an insert
  // of values stores (not the read-only ones, nor a blank one that takes its
  // default), how many records that store them one statement adds, and the
  // statement that adds the first count of rows, which all store them. A
  // failure stores none of them, unless it ended the transaction (a full
  // disk, say), which inTransaction tells.
  void storedColumns(const Values &values, std::vector<bool> &stored) const;
  size_t rowsAtOnce(const std::vector<bool> &stored) const;
  void insertRows(const std::vector<Values> &rows, size_t count, const std::vector<bool> &stored);
  bool inTransaction() const;

private:
  SqliteStatement &statement(const std::string &sql);
  // The INSERT of rows of a set of columns (by column: whether a value is
  // stored), prepared once: a stream of records builds no statement text.
  SqliteStatement &insertStatement(const std::vector<bool> &stored, size_t rows);
  // Binds the stored values of a row from a parameter on; the next parameter.
  int bind(SqliteStatement &statement, int parameter, const Values &values,
           const std::vector<bool> &stored) const;
  void execute(const std::string &sql);
  Row row(const SqliteStatement &statement) const;
  std::optional<Row> firstRow(const std::string &sql, const std::function<void(SqliteStatement &)> &bind);
  // Steps through at most limit rows after (before) a place, selected by
  // select ("SELECT ... FROM <table>"), until visit returns false.
  void forEachFrom(const std::string &select, const Order &order, const Place &from, Direction direction,
                   int64_t limit, const std::function<bool(const SqliteStatement &)> &visit);
  std::string columnName(int column) const;
  bool empty();
  // After the transaction of a stream that left the log: the log again.
  void leaveRollbackJournal();

  sqlite3 *db_;
  SqliteSchema schema_;
  bool readOnly_;
  std::string file_;
  OrderSql orderSql_;
  RecordLock lock_;
  std::string table_;      // quoted
  std::string whereRowid_; // " WHERE <row id> = ?"
  std::string select_;     // "SELECT <row id>, <columns> FROM <table>"
  std::string selectKeys_; // "SELECT <row id> FROM <table>": an index alone answers it
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
  std::map<std::pair<std::vector<bool>, size_t>, std::unique_ptr<SqliteStatement>> inserts_;
  std::vector<bool> stored_; // the set of columns of the record being inserted
  bool wroteInTransaction_ = false;
  bool leftLog_ = false;                         // for a stream's transaction
  std::unordered_map<int64_t, int64_t> renamed_; // without row ids: identities whose key this table changed
};
