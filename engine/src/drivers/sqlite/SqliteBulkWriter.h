#pragma once
#include "Driver.h"

#include <vector>

class SqliteTable;

// A stream of records added to a table file: records that store the same
// columns go in by one statement of many rows, so that the statement's own
// cost is paid once for them all. A record the table refuses is found
// again by adding that statement's records one by one, and told by its
// number; the records before it are stored, as they would be one by one.
class SqliteBulkWriter : public BulkWriter {
public:
  explicit SqliteBulkWriter(SqliteTable &table) : table_(table) {}
  void put(const Values &values) override;
  BulkTotals finish() override;

private:
  void flush();

  SqliteTable &table_;
  std::vector<Values> waiting_; // the first count_ are records not yet added
  size_t count_ = 0;
  std::vector<bool> stored_, next_; // the columns the waiting records store; the next's
  size_t rowsAtOnce_ = 1;
  int64_t records_ = 0; // put so far
  BulkTotals totals_;
};
