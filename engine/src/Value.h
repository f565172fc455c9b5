#pragma once
#include "dbengine.h"

#include <cstdint>
#include <string>
#include <vector>

// One column value as the engine keeps it: blank, or the member that suits
// the column's kind (whole numbers, floating point, text).
struct Value {
  bool null = true;
  int64_t integer = 0;
  double number = 0;
  std::string text;

  bool operator==(const Value &) const = default;

  static Value blank() { return {}; }
  static Value ofInteger(int64_t v) { return {false, v, 0, {}}; }
  static Value ofNumber(double v) { return {false, 0, v, {}}; }
  static Value ofText(std::string v) { return {v.empty(), 0, 0, std::move(v)}; }
};

using Values = std::vector<Value>;

// Which member of a value carries the values of a column kind.
enum class Carrier { Integer, Number, Text };
inline Carrier carrierOf(dbe_kind kind) {
  switch (kind) {
  case DBE_KIND_SMALLINT:
  case DBE_KIND_INTEGER:
  case DBE_KIND_WORD:
  case DBE_KIND_AUTOINC:
  case DBE_KIND_LARGEINT:
  case DBE_KIND_BOOLEAN: return Carrier::Integer;
  case DBE_KIND_FLOAT:
  case DBE_KIND_CURRENCY: return Carrier::Number;
  default: return Carrier::Text;
  }
}

// A stored record: its row id and its values in column order.
struct Row {
  int64_t rowid = 0;
  Values values;
};

// Where a record stands in an order: the values of the order's columns and
// the row id that breaks ties, so that every order is total.
struct Place {
  Values key;
  int64_t rowid = 0;
  bool operator==(const Place &) const = default;
};
