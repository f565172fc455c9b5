#pragma once
#include "Driver.h"

#include <string>
#include <vector>

// One range of an order that a single indexed statement reads: the rows
// after (before) a place that share its first key values, in order.
struct OrderSegment {
  std::string where;
  std::string orderBy;
  std::vector<std::pair<Value, dbe_kind>> parameters;
};

// The SQL that walks a table in an order by key. Rows after the place
// (a, b, rowid) in the order (a, b) are read as three ranges, each one
// index seek: a = ? AND b = ? AND rowid > ?; a = ? AND b > ?; a > ?. A row
// value comparison would seek on the first column only and filter the rest.
// Blank keys sort first, as SQLite sorts NULL.
class SqliteOrderSql {
public:
  // rowid: the SQL name of the row id.
  SqliteOrderSql(const std::vector<ColumnDef> &columns, std::string rowid);

  // "ORDER BY" terms of a whole order, with the row id last.
  std::string orderBy(const Order &order, Direction direction) const;
  // The ranges after (before) a place, nearest first.
  std::vector<OrderSegment> segmentsFrom(const Order &order, const Place &place, Direction direction) const;

private:
  std::string orderTerms(const Order &order, size_t from, Direction direction) const;
  std::vector<std::string> names_;
  std::vector<dbe_kind> kinds_;
  std::string rowid_;
};
