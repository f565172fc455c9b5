/*
 * Holds a record's current values beside the row they were read from. assign fills both, set
 * changes just the current values, and clear forgets the row as well. A value passes through
 * setValue, which brings it to the form its column carries, and then through the checks, unless it
 * equals what was read. Bad values and column numbers are thrown as EngineError.
 */
#include "Record.h"

#include "text/Utf8.h"
#include "EngineError.h"
#include "StoredForms.h"

#include <cmath>

namespace {
[[noreturn]] void badValue(const ColumnDef &column) {
  throw EngineError(DBE_ERR_VALUE, "Field: " + column.name);
}

void checkRange(const ColumnDef &column, int64_t value) {
  int64_t low = 0, high = 0;
  switch (column.kind) {
  case DBE_KIND_SMALLINT: low = -32768, high = 32767; break;
  case DBE_KIND_WORD: low = 0, high = 65535; break;
  case DBE_KIND_INTEGER:
  case DBE_KIND_AUTOINC: low = -2147483648LL, high = 2147483647LL; break;
  // Kinds without a range of their own pass, among them text columns, whose integer setValue left
  // at 0.
  default: return;
  }
  if (value < low || value > high)
    badValue(column);
}

// The engine's value of a column into into, whose room for text is used again.
void setValue(const ColumnDef &column, const dbe_value &value, Value &into) {
  into.null = value.is_null;
  into.integer = 0;
  into.number = 0;
  into.text.clear();
  if (value.is_null)
    return;
  switch (carrierOf(column.kind)) {
  case Carrier::Integer: into.integer = value.integer; return;
  case Carrier::Number: into.number = value.number; return;
  case Carrier::Text: break;
  }
  // A length of 0 means the text ends at its first NUL. A null pointer leaves the text empty,
  // which makes the value blank below.
  if (value.text)
    into.text.assign(value.text, value.length ? value.length : std::char_traits<char>::length(value.text));
  into.null = into.text.empty(); // an empty text is blank
}

bool fitsKind(const ColumnDef &column, const Value &value) {
  switch (column.kind) {
  case DBE_KIND_BOOLEAN: return value.integer == 0 || value.integer == 1;
  case DBE_KIND_DECIMAL: return isDecimalText(value.text, column.precision, column.scale);
  case DBE_KIND_DATE: return isIsoDate(value.text);
  case DBE_KIND_TIME: return isIsoTime(value.text);
  case DBE_KIND_DATETIME: return isIsoDateTime(value.text);
  case DBE_KIND_STRING:
  case DBE_KIND_FIXEDCHAR: {
    // No more bytes than characters allowed: no more characters either.
    const size_t size = static_cast<size_t>(column.size);
    // A size of 0 or less sets no limit. With size 5, "naïve" has 6 bytes in UTF-8 but 5
    // characters, so the last test lets it through.
    return column.size <= 0 || value.text.size() <= size || utf8::length(value.text) <= size;
  }
  default: break;
  }
  // Infinities and NaN are refused.
  if (carrierOf(column.kind) == Carrier::Number)
    return std::isfinite(value.number);
  return true;
}

void check(const ColumnDef &column, const Value &value) {
  if (value.null)
    return;
  checkRange(column, value.integer);
  if (!fitsKind(column, value))
    badValue(column);
}
} // namespace

// Keeps a pointer to the columns, so the vector must outlive the record.
Record::Record(const std::vector<ColumnDef> &columns) : columns_(&columns), values_(columns.size()) {}

void Record::assign(const Row &row) {
  values_ = row.values;
  readFrom_ = row;
}

void Record::copyFrom(const Record &other) {
  if (other.columns_->size() != columns_->size())
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "Record: another layout");
  values_ = other.values_;
  readFrom_ = other.readFrom_;
}

void Record::clear() {
  values_.assign(columns_->size(), Value::blank());
  readFrom_.reset();
}

const ColumnDef &Record::column(int number) const {
  if (number < 0 || number >= static_cast<int>(columns_->size()))
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "Column: " + std::to_string(number));
  return (*columns_)[number];
}

dbe_value Record::get(int number) const {
  // Called for its range check alone, which throws before values_ is indexed.
  column(number);
  const Value &v = values_[number];
  dbe_value out{};
  out.is_null = v.null;
  out.integer = v.integer;
  out.number = v.number;
  // Points into this record's own text, so it holds until that value is changed or the record goes
  // away.
  out.text = v.text.c_str();
  out.length = v.text.size();
  return out;
}

void Record::set(int number, const dbe_value &value) {
  const ColumnDef &def = column(number);
  // Works on given_ first, so a value that fails the check leaves the record as it was. The swap
  // at the end hands the old value's text buffer to given_ for the next call.
  setValue(def, value, given_);
  // Another program may have stored a value beyond the column's kind or size;
  // giving it back unchanged loses nothing, so only a new value is checked.
  bool asStored = readFrom_ && readFrom_->values[number] == given_;
  if (!asStored)
    check(def, given_);
  std::swap(values_[number], given_);
}

bool Record::samePlace(const Record &other) const {
  // Compares row ids, not values, so an edited record still matches. Records that were not read
  // from storage match nothing, not even each other.
  return readFrom_ && other.readFrom_ && readFrom_->rowid == other.readFrom_->rowid;
}
