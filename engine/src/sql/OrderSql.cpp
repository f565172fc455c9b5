/*
 * Builds the WHERE and ORDER BY texts with which a table is walked by key from a given place.
 * segmentsFrom first tries row values, which give one or two ranges, and otherwise splits the way
 * into ranges by how many leading key values stay equal. Each range carries its own parameters,
 * numbered from 1, because it becomes a statement of its own. The identity ends every order, so
 * rows with equal keys still have a definite sequence.
 */
#include "sql/OrderSql.h"

#include "sql/Identifier.h"

namespace {
bool isText(dbe_kind kind) { return kind == DBE_KIND_STRING || kind == DBE_KIND_FIXEDCHAR; }

// Adds a parameter to a segment and gives its mark.
std::string bound(OrderSegment &segment, const SqlDialect &dialect, const Value &value, dbe_kind kind) {
  // The value is added first, so the size of the list is its number: the third value added gets ?3
  // or $3.
  segment.parameters.emplace_back(value, kind);
  return dialect.parameter(static_cast<int>(segment.parameters.size()));
}
} // namespace

OrderSql::OrderSql(const std::vector<ColumnDef> &columns, SqlDialect dialect) : dialect_(std::move(dialect)) {
  for (const auto &column : columns) {
    names_.push_back(quoteIdentifier(column.name));
    kinds_.push_back(column.kind);
    neverBlank_.push_back(column.neverBlank);
  }
}

std::string OrderSql::compared(int column) const {
  return isText(kinds_[column]) ? names_[column] + dialect_.textCollation : names_[column];
}

// Backward reverses the place of blanks along with the values, so it is the exact mirror of
// forward. A column that is never blank needs no word about blanks.
std::string OrderSql::term(int column, Direction direction) const {
  bool forward = direction == Direction::Forward;
  std::string text = compared(column) + (forward ? "" : " DESC");
  if (dialect_.saysWhereBlanksSort && !neverBlank_[column])
    text += forward ? " NULLS FIRST" : " NULLS LAST";
  return text;
}

// Columns before from are left out because the range holds them fixed. Backward, order (a, b) from
// 1 gives b DESC and the identity DESC; from the order's size, the identity alone remains.
std::string OrderSql::orderTerms(const Order &order, size_t from, Direction direction) const {
  std::string terms;
  for (size_t i = from; i < order.size(); ++i)
    terms += term(order[i], direction) + ", ";
  return terms + dialect_.identity + (direction == Direction::Forward ? "" : " DESC");
}

std::string OrderSql::orderBy(const Order &order, Direction direction) const {
  return orderTerms(order, 0, direction);
}

bool OrderSql::neverBlank(const Order &order) const {
  for (int column : order)
    if (!neverBlank_[column])
      return false;
  return true;
}

// The columns and marks must stand in the same sequence, identity last. The place needs one key
// value for each column of the order.
OrderSegment OrderSql::rowValueSegment(const Order &order, const Place &place, Direction direction) const {
  OrderSegment segment;
  std::string columns, marks;
  for (size_t i = 0; i < order.size(); ++i) {
    columns += compared(order[i]) + ", ";
    marks += bound(segment, dialect_, place.key[i], kinds_[order[i]]) + ", ";
  }
  columns += dialect_.identity;
  marks += bound(segment, dialect_, Value::ofInteger(place.rowid), DBE_KIND_INTEGER);
  segment.where = "(" + columns + ") " + (direction == Direction::Forward ? ">" : "<") + " (" + marks + ")";
  segment.orderBy = orderBy(order, direction);
  return segment;
}

// With row values, a place whose key has no blank is left by one range
// forward: a blank sorts first, and a row value with a blank where it must
// compare is never greater. Backward the rows with a blank first key follow
// that range, when no later key column can be blank to come between.
std::optional<std::vector<OrderSegment>> OrderSql::rowValueSegments(const Order &order, const Place &place,
                                                                    Direction direction) const {
  if (!dialect_.hasRowValues)
    return std::nullopt;
  if (neverBlank(order))
    return std::vector<OrderSegment>{rowValueSegment(order, place, direction)};
  for (const Value &key : place.key)
    if (key.null)
      return std::nullopt;
  if (direction == Direction::Forward)
    return std::vector<OrderSegment>{rowValueSegment(order, place, direction)};
  // Example for order (a, b) backward from (5, 2): a row (5, blank) belongs before it, but its
  // comparison yields NULL and the range drops it. The general ranges are used then.
  for (size_t i = 1; i < order.size(); ++i)
    if (!neverBlank_[order[i]])
      return std::nullopt;
  OrderSegment blanks;
  blanks.where = names_[order.front()] + " IS NULL";
  blanks.orderBy = orderTerms(order, 1, direction);
  return std::vector<OrderSegment>{rowValueSegment(order, place, direction), blanks};
}

std::vector<OrderSegment> OrderSql::segmentsFrom(const Order &order, const Place &place,
                                                 Direction direction) const {
  if (auto segments = rowValueSegments(order, place, direction))
    return *segments;
  bool forward = direction == Direction::Forward;
  std::vector<OrderSegment> segments;
  // The equal first `level` key values, as a condition and its parameters.
  auto equalPrefix = [&](size_t level) {
    // At level 0 the condition stays empty and the caller's own comparison stands alone. A blank
    // key takes IS NULL and no parameter, since = is never true for NULL.
    OrderSegment segment;
    for (size_t i = 0; i < level; ++i) {
      const Value &key = place.key[i];
      if (key.null)
        segment.where += names_[order[i]] + " IS NULL AND ";
      else
        segment.where +=
            compared(order[i]) + " = " + bound(segment, dialect_, key, kinds_[order[i]]) + " AND ";
    }
    return segment;
  };
  // Rows of the same key: by identity.
  OrderSegment sameKey = equalPrefix(order.size());
  sameKey.where += dialect_.identity + (forward ? " > " : " < ") +
                   bound(sameKey, dialect_, Value::ofInteger(place.rowid), DBE_KIND_INTEGER);
  sameKey.orderBy = orderTerms(order, order.size(), direction);
  segments.push_back(sameKey);
  // Then each key column in turn, from the last to the first.
  for (size_t level = order.size(); level-- > 0;) {
    // Forward from (3, blank, id 7) in order (a, b) the ranges are: a = 3, b blank, id > 7; then a
    // = 3, b not blank; then a > 3. Backward, a blank key adds no range at its level, because
    // nothing sorts before a blank.
    const Value &key = place.key[level];
    int column = order[level];
    OrderSegment segment = equalPrefix(level);
    segment.orderBy = orderTerms(order, level, direction);
    if (forward) {
      if (key.null)
        segment.where += names_[column] + " IS NOT NULL";
      else
        segment.where += compared(column) + " > " + bound(segment, dialect_, key, kinds_[column]);
      segments.push_back(segment);
    } else if (!key.null) {
      // Copied before the comparison adds its parameter, so it holds the equal prefix alone.
      // Backward from b = 5 the blanks of b come last, and < does not find them.
      OrderSegment blanks = segment;
      segment.where += compared(column) + " < " + bound(segment, dialect_, key, kinds_[column]);
      segments.push_back(segment);
      if (!neverBlank_[column]) {
        blanks.where += names_[column] + " IS NULL";
        // This column is blank throughout the range, so sorting starts with the next one.
        blanks.orderBy = orderTerms(order, level + 1, direction);
        segments.push_back(blanks);
      }
    }
  }
  return segments;
}
