/*
 * Turns one engine value into text, choosing the form by the column's kind. Null is settled first,
 * then numbers stored as text, and only then are the numeric and integer members read.
 */
#include "tools/ColumnText.h"

#include "data/BooleanField.h"
#include "data/FieldText.h"

#include <charconv>

namespace {
bool isNumberKind(dbe_kind kind) {
  switch (kind) {
  case DBE_KIND_FLOAT:
  case DBE_KIND_CURRENCY:
  case DBE_KIND_SMALLINT:
  case DBE_KIND_INTEGER:
  case DBE_KIND_WORD:
  case DBE_KIND_AUTOINC:
  case DBE_KIND_LARGEINT: return true;
  default: return false;
  }
}
} // namespace

std::string columnText(const dbe_column_info &column, const dbe_value &value) {
  if (value.is_null)
    return "";
  // This must precede the switch, which would read value.number or value.integer and lose the
  // stored text.
  if (isNumberKind(column.kind) && value.text && value.length > 0) // a text another program stored
    return std::string(value.text, value.length);
  switch (column.kind) {
  case DBE_KIND_FLOAT:
  case DBE_KIND_CURRENCY: {
    // The shortest text that reads back as the same number, in the C form.
    char buffer[32];
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value.number).ptr;
    return std::string(buffer, end);
  }
  case DBE_KIND_SMALLINT:
  case DBE_KIND_INTEGER:
  case DBE_KIND_WORD:
  case DBE_KIND_AUTOINC:
  case DBE_KIND_LARGEINT: return std::to_string(value.integer);
  case DBE_KIND_BOOLEAN: return value.integer ? TBooleanField::kTrueText : TBooleanField::kFalseText;
  case DBE_KIND_BLOB: return hexText(std::string_view(value.text, value.length));
  default: break;
  }
  // Kinds without a case above use the engine's own text, empty when there is none.
  return value.text ? std::string(value.text, value.length) : "";
}
