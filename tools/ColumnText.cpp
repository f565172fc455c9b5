#include "tools/ColumnText.h"

#include "data/BooleanField.h"
#include "data/FieldText.h"

#include <charconv>

std::string columnText(const dbe_column_info &column, const dbe_value &value) {
  if (value.is_null)
    return "";
  switch (column.kind) {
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
  case DBE_KIND_AUTOINC:
  case DBE_KIND_LARGEINT: return std::to_string(value.integer);
  case DBE_KIND_BOOLEAN: return value.integer ? TBooleanField::kTrueText : TBooleanField::kFalseText;
  case DBE_KIND_BLOB: return hexText(std::string_view(value.text, value.length));
  default: break;
  }
  return value.text ? std::string(value.text, value.length) : "";
}
