#include "tools/ColumnText.h"

#include <charconv>

std::string columnText(const dbe_column_info &column, const dbe_value &value) {
  if (value.is_null)
    return "";
  switch (column.kind) {
  case DBE_KIND_STRING:
  case DBE_KIND_FIXEDCHAR:
  case DBE_KIND_UNKNOWN: return value.text ? std::string(value.text, value.length) : "";
  case DBE_KIND_FLOAT:
  case DBE_KIND_CURRENCY: {
    // The shortest text that reads back as the same number, in the C form.
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value.number).ptr;
    return std::string(buffer, end);
  }
  case DBE_KIND_SMALLINT:
  case DBE_KIND_INTEGER:
  case DBE_KIND_WORD:
  case DBE_KIND_AUTOINC: break;
  }
  return std::to_string(value.integer);
}
