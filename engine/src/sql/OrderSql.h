#pragma once
#include "Driver.h"

#include <optional>
#include <string>
#include <vector>

// What an SQL storage says differently from another: how a parameter is
// written, how the record identity is named, which collation gives text the
// byte order of UTF-8, and whether the place of blanks in an order must be
// said (where the storage sorts NULL last by itself).
struct SqlDialect {
  char parameterMark = '?';  // "?1" or "$1"
  std::string identity;      // the identity column, as written in SQL
  std::string textCollation; // appended to text columns, e.g. " COLLATE \"C\""
  bool saysWhereBlanksSort = false;
  bool hasRowValues = false; // (a, b, id) > (?, ?, ?) seeks a composite index

  std::string parameter(int number) const { return parameterMark + std::to_string(number); }
};

// One range of an order that a single indexed statement reads: the rows
// after (before) a place that share its first key values, in order. Its
// parameters are numbered from 1 in the order of the list; a statement
// may add its own after them.
struct OrderSegment {
  std::string where;
  std::string orderBy;
  std::vector<std::pair<Value, dbe_kind>> parameters;
};

// The SQL that walks a table in an order by key, shared by the SQL drivers.
// Rows after the place (a, b, id) in the order (a, b) are read as three
// ranges, each one index seek: a = ? AND b = ? AND id > ?; a = ? AND b > ?;
// a > ?. Where the storage compares row values through a composite index,
// one range (a, b, id) > (?, ?, ?) does when the place's key has no blank
// (backward, with the rows of a blank a after it).
// Blank keys sort first, and text in the byte order of UTF-8.
class OrderSql {
public:
  OrderSql(const std::vector<ColumnDef> &columns, SqlDialect dialect);

  const SqlDialect &dialect() const { return dialect_; }
  // A column as an order compares it (with the text collation).
  std::string compared(int column) const;
  // "ORDER BY" terms of a whole order, with the identity last.
  std::string orderBy(const Order &order, Direction direction) const;
  // The ranges after (before) a place, nearest first.
  std::vector<OrderSegment> segmentsFrom(const Order &order, const Place &place, Direction direction) const;

private:
  std::string orderTerms(const Order &order, size_t from, Direction direction) const;
  std::string term(int column, Direction direction) const;
  bool neverBlank(const Order &order) const;
  OrderSegment rowValueSegment(const Order &order, const Place &place, Direction direction) const;
  std::optional<std::vector<OrderSegment>> rowValueSegments(const Order &order, const Place &place,
                                                            Direction direction) const;
  std::vector<std::string> names_;
  std::vector<dbe_kind> kinds_;
  std::vector<bool> neverBlank_;
  SqlDialect dialect_;
};
