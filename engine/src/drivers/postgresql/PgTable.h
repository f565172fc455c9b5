#pragma once
#include "Driver.h"
#include "drivers/postgresql/PgConnection.h"
#include "drivers/postgresql/PgSchema.h"
#include "sql/OrderSql.h"

#include <functional>
#include <memory>

// A table of a server database, read and written through its database's
// one connection. The record identity is the hidden identity column; record
// locks are session advisory locks on (table, identity), which the server
// frees when the session ends however it ends; one taken for a single
// write is taken by the write's transaction, in its round trip, to its
// commit. What one call needs travels in one round trip: the statements of
// all segments of an order together, and with them the table's counter in
// the changes table. The change stamp is that counter as last read, less
// this table's own writes (each of its statements adds one), so that it
// moves when another connection writes; a write of another table of this
// connection (another cursor) makes it read again.
class PgTable : public TableDriver {
public:
  PgTable(std::shared_ptr<PgConnection> connection, PgSchema schema, bool readOnly);
  ~PgTable() override;

  bool readOnly() const override { return readOnly_; }
  bool remote() const override { return true; }
  const std::vector<ColumnDef> &columns() const override { return schema_.columns; }
  const std::vector<IndexDef> &indexes() const override { return schema_.indexes; }

  std::optional<Row> end(const Order &order, Direction direction) override;
  std::vector<Row> endRows(const Order &order, Direction direction, int count) override;
  std::vector<Row> endRowsWithOtherEnd(const Order &order, Direction direction, int count,
                                       std::optional<Row> &otherEnd) override;
  Beside fetchBeside(const Order &order, const Place &beforePlace, int before, const Place &afterPlace,
                     int after, const CountFrom *countFrom) override;
  bool sharesRoundTrips(const TableDriver &other) const override;
  void fetchBesideAlong(const Order &order, const Place &beforePlace, int before, const Place &afterPlace,
                        int after, const CountFrom *countFrom) override;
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
  bool updateAsRead(int64_t rowid, const Values &asRead, const Values &values,
                    const std::vector<bool> &changed) override;
  bool removeAsRead(int64_t rowid, const Values &asRead) override;
  // Bulk work as streams (PgTableBulk.cpp): COPY out of the order, read on
  // a thread of its own (PgCopyRows.h), one DELETE, COPY into the table.
  void readAll(const Order &order, const std::function<bool(const Row &)> &visit) override;
  int64_t removeAll() override;
  std::unique_ptr<BulkWriter> bulkWriter(const std::optional<BulkMatch> &match) override;
  void settle() override;
  void begin() override;
  void commit() override;
  void rollback() override;
  ChangeStamp changeStamp() override;
  ChangeStamp peekChangeStamp() override;

  bool lockRecord(int64_t rowid) override;
  std::optional<Row> lockAndRead(int64_t rowid, bool &locked) override;
  void lockAndReadAlong(int64_t rowid) override;
  void lockAlongOnlyIfPrefixFound(int column, const std::string &prefix) override;
  void endPrefixSearch() override;
  void unlockRecord() override;
  void unlockWithNext() override;
  bool holdsRecordLock(int64_t rowid) override;
  const std::string &location() const override { return location_; }

private:
  // Runs statements in one round trip with the change counter read after
  // them; writes: how many of them write this table.
  std::vector<PgResult> run(std::vector<PgStatement> statements, int writes = 0);
  void takeCounter(const PgResult &counter, int writes);
  // Counts a write of this table's with the connection's: it leaves the
  // counter as read telling what this table holds, as another table's does not.
  void countOwnWrite();
  bool counterFresh() const;
  PgResult runOne(const std::string &sql, const std::vector<PgParameter> &parameters, int writes = 0);
  // The statement of each segment of an order from a place, each with a limit.
  std::vector<PgStatement> segmentStatements(const std::string &select, const Order &order, const Place &from,
                                             Direction direction, int64_t limit) const;
  // What fetchBeside is asked: a read sent along with another table's
  // round trip answers the same question only.
  struct BesideAsked {
    Order order;
    Place beforePlace;
    int before = 0;
    Place afterPlace;
    int after = 0;
    std::optional<CountFrom> countFrom;
    bool operator==(const BesideAsked &) const = default;
  };
  // fetchBeside's statements: the rows before, those after, then the counts.
  struct BesideStatements {
    std::vector<PgStatement> statements;
    size_t backward = 0, rows = 0;
  };
  BesideStatements besideStatements(const BesideAsked &asked) const;
  // Whether statements may travel along with another table's round trip:
  // nothing of this table's waits to go first (a commit, a lock's release)
  // and no transaction is open, which a failure would end.
  bool mayRideAlong() const;
  Beside besideOf(const BesideAsked &asked, const BesideStatements &sent,
                  const std::vector<PgResult> &results) const;
  // The answer read along with another table's last round trip, when it
  // was this question's and no round trip came since.
  std::optional<Beside> besideReadAlong(const BesideAsked &asked);
  // The statements that count the rows from a row up to a place (see fetchBeside).
  std::vector<PgStatement> countStatements(const Order &order, const CountFrom &from,
                                           const Place &upTo) const;
  // The record as read, compared in the write itself: asRead null compares nothing.
  bool updateWhere(int64_t rowid, const Values &values, const std::vector<bool> &changed,
                   const Values *asRead);
  bool removeWhere(int64_t rowid, const Values *asRead);
  static bool comparableAsRead(const ColumnDef &column);
  // " AND ..." that holds when the row reads as asRead, its values bound after those given.
  std::string asReadCondition(const Values &asRead, std::vector<PgParameter> &bound) const;
  enum class Write { Insert, Update, Remove };
  // One write: within the caller's transaction as it stands, or alone in a
  // transaction of its own whose fate is known, its commit pending. None
  // when the same write, sent before with its fate unknown, turned out
  // stored (rowid then names its record).
  std::optional<PgResult> writeOnce(Write kind, int64_t &rowid, const PgStatement &write);
  // A write outside a transaction the caller began is a transaction of its
  // own, whose fate is found out when the answer to its commit is lost; the
  // commit goes with the table's next statements (settle). An update or a
  // delete runs only in the session that holds the record's lock.
  PgResult writeAlone(Write kind, int64_t rowid, const PgStatement &write);
  // The write, run only when its transaction takes the record's lock.
  PgStatement lockedWrite(const PgStatement &write, int64_t rowid) const;
  // Takes the record's lock for a write as an edit's is taken;
  // DBE_ERR_RECORD_LOCKED when another holds it.
  void takeLockForWrite(int64_t rowid);
  // Commits the pending write, then runs statements in the same round trip:
  // their results, none when the commit's answer was lost and it was found
  // stored all the same.
  std::optional<std::vector<PgResult>> commitPending(const std::vector<PgStatement> &then);
  // Whether a write whose fate could not be found out was stored (asked
  // before the next write): the earlier attempt of the same write, or none.
  bool storedBefore(Write kind, int64_t &rowid);
  std::optional<Row> firstRow(const std::string &sql, const std::vector<PgParameter> &parameters);
  // The statement that reads a record by its identity.
  PgStatement readStatement(int64_t rowid) const;
  // The record's read with the change counter after it, as a lock's first
  // try takes them along; and the record they read, the counter taken.
  std::vector<PgStatement> readWithCounter(int64_t rowid) const;
  std::optional<Row> recordReadWithCounter(const std::vector<PgResult> &results);
  std::string endSql(const Order &order, Direction direction, int count) const;
  Row row(const PgResult &result, int number) const;
  std::vector<Row> rows(const PgResult &result) const;
  PgParameter parameter(const Value &value, dbe_kind kind) const;
  std::vector<PgParameter> parameters(const OrderSegment &segment) const;
  std::string columnName(int column) const;
  std::string mark(size_t number) const { return orderSql_.dialect().parameter(static_cast<int>(number)); }

  std::shared_ptr<PgConnection> connection_;
  PgSchema schema_;
  bool readOnly_;
  OrderSql orderSql_;
  std::string location_;
  std::string table_;  // schema-qualified and quoted
  std::string select_; // "SELECT <identity>, <columns> FROM <table>"
  std::optional<int64_t> locked_;
  std::optional<int64_t> lockForWrite_; // the record whose next write takes its lock itself
  uint64_t lockGeneration_ = 0;
  bool inTransaction_ = false;
  // The change counter as last read, this table's writes counted in it, and
  // those of an open transaction; a write whose outcome is unknown makes a
  // new epoch, which reads as a change.
  std::string counterSql_;
  std::string countedSql_; // marks the transaction's change of the table as counted
  std::string countSql_;   // counts it, giving the counter
  std::optional<int64_t> counter_;
  bool counterFresh_ = false;    // read with the last statement, no question answered since
  uint64_t writesAtCounter_ = 0; // the connection's table writes when it was read
  int64_t ownWrites_ = 0;
  int64_t transactionWrites_ = 0;
  std::string countedIn_; // the transaction whose write the counter counted last
  int64_t epoch_ = 0;
  struct UnsettledWrite {
    std::string transaction;
    Write kind;
    int64_t rowid;
  };
  std::optional<UnsettledWrite> unsettled_;
  // A write alone whose commit waits for the table's next statements (see settle).
  struct PendingCommit {
    Write kind;
    int64_t rowid;
    std::optional<PgStatement> release; // of the record's lock
  };
  std::optional<PendingCommit> pending_;
  bool checksAsRead_ = false; // every column compares as read in SQL
  // A read sent along with another table's round trip, and what it read then.
  struct ReadAlong {
    BesideAsked asked;
    BesideStatements sent;
    std::optional<std::vector<PgResult>> results;
    uint64_t trip = 0;
  };
  std::optional<ReadAlong> along_;
  std::optional<PgStatement> releaseWithNext_; // of the record's lock (unlockWithNext)
  // A lock taken along with another table's round trip, and the record and
  // the counter read with it then.
  struct LockedAlong {
    int64_t rowid = 0;
    std::vector<PgResult> results;
    uint64_t trip = 0;
  };
  std::optional<LockedAlong> lockedAlong_;
};
