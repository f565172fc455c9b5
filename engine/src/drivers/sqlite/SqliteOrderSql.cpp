/*
 * Builds the ORDER BY terms and the WHERE ranges with which a walk through a table continues from
 * a known place. An order is a list of column numbers that index the quoted names and the kinds
 * stored by the constructor. The ranges do not overlap, and they must be read in the order
 * returned to keep the walk sorted.
 */
#include "drivers/sqlite/SqliteOrderSql.h"

#include "drivers/sqlite/SqliteIdentifier.h"

SqliteOrderSql::SqliteOrderSql(const std::vector<ColumnDef> &columns, std::string rowid)
    : rowid_(std::move(rowid)) {
  for (const auto &column : columns) {
    names_.push_back(quoteIdentifier(column.name));
    kinds_.push_back(column.kind);
  }
}

// Columns before "from" are left out because the range holds them equal; with from equal to
// order.size() only the row id remains.
std::string SqliteOrderSql::orderTerms(const Order &order, size_t from, Direction direction) const {
  const char *suffix = direction == Direction::Forward ? "" : " DESC";
  std::string terms;
  for (size_t i = from; i < order.size(); ++i)
    terms += names_[order[i]] + suffix + ", ";
  return terms + rowid_ + suffix;
}

std::string SqliteOrderSql::orderBy(const Order &order, Direction direction) const {
  return orderTerms(order, 0, direction);
}

std::vector<OrderSegment> SqliteOrderSql::segmentsFrom(const Order &order, const Place &place,
                                                       Direction direction) const {
  bool forward = direction == Direction::Forward;
  std::vector<OrderSegment> segments;
  // The equal first `level` key values, as a condition and its parameters.
  auto equalPrefix = [&](size_t level) {
    OrderSegment segment;
    for (size_t i = 0; i < level; ++i) {
      const Value &key = place.key[i];
      // In SQL "= NULL" is never true, so a blank key needs IS NULL and adds no parameter. The
      // parameters therefore match the question marks, not the key columns.
      if (key.null) {
        segment.where += names_[order[i]] + " IS NULL AND ";
      } else {
        segment.where += names_[order[i]] + " = ? AND ";
        segment.parameters.emplace_back(key, kinds_[order[i]]);
      }
    }
    return segment;
  };
  // Rows of the same key: by row id.
  OrderSegment sameKey = equalPrefix(order.size());
  sameKey.where += rowid_ + (forward ? " > ?" : " < ?");
  sameKey.parameters.emplace_back(Value::ofInteger(place.rowid), DBE_KIND_INTEGER);
  sameKey.orderBy = orderTerms(order, order.size(), direction);
  segments.push_back(sameKey);
  // Then each key column in turn, from the last to the first.
  for (size_t level = order.size(); level-- > 0;) {
    const Value &key = place.key[level];
    const std::string &name = names_[order[level]];
    OrderSegment segment = equalPrefix(level);
    segment.orderBy = orderTerms(order, level, direction);
    if (forward) {
      // Blanks sort first, so going forward every value that is not blank comes after a blank one.
      if (key.null) {
        segment.where += name + " IS NOT NULL";
      } else {
        segment.where += name + " > ?";
        segment.parameters.emplace_back(key, kinds_[order[level]]);
      }
      segments.push_back(segment);
    } else if (!key.null) {
      // "< ?" never matches NULL, so the blanks need a range of their own, read last. Backward
      // from (5, NULL, rowid 9) the ranges are a = 5 AND b IS NULL AND rowid < 9; a < 5; a IS
      // NULL. The blank b adds none, as nothing sorts before it.
      OrderSegment blanks = segment;
      segment.where += name + " < ?";
      segment.parameters.emplace_back(key, kinds_[order[level]]);
      segments.push_back(segment);
      blanks.where += name + " IS NULL";
      blanks.orderBy = orderTerms(order, level + 1, direction);
      segments.push_back(blanks);
    }
  }
  return segments;
}
