#include "data/FieldRules.h"

#include "data/Exceptions.h"
#include "data/FieldText.h"
#include "data/FormatSettings.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cmath>

namespace {

std::string generalNumber(std::int64_t n) { return formatGeneralFloat(static_cast<double>(n), "."); }

TValue checkedWholeNumber(const TFieldRule &rule, std::int64_t number) {
  const TWholeRange range = wholeNumberRange(rule.kind);
  if (number < range.min || number > range.max)
    throw EDatabaseError(generalNumber(number) + " is not a valid value for field '" + rule.label +
                         "'. The allowed range is " + generalNumber(range.min) + " to " + generalNumber(range.max));
  return number;
}

TValue keptText(const TFieldRule &rule, const std::string &text) {
  std::string kept = utf8::left(text, static_cast<std::size_t>(std::max(rule.size, 0)));
  if (kept.empty())
    return std::monostate{};
  return kept;
}

} // namespace

bool isTextKind(TFieldKind kind) { return kind == TFieldKind::String || kind == TFieldKind::FixedChar; }

bool isWholeNumberKind(TFieldKind kind) {
  return kind == TFieldKind::SmallInt || kind == TFieldKind::Integer || kind == TFieldKind::Word ||
         kind == TFieldKind::AutoInc;
}

bool isFloatingKind(TFieldKind kind) { return kind == TFieldKind::Float || kind == TFieldKind::Currency; }

TWholeRange wholeNumberRange(TFieldKind kind) {
  switch (kind) {
  case TFieldKind::SmallInt: return {-32768, 32767};
  case TFieldKind::Word: return {0, 65535};
  default: return {-2147483648LL, 2147483647LL};
  }
}

TValue parseFieldText(const TFieldRule &rule, const std::string &text) {
  if (isTextKind(rule.kind))
    return keptText(rule, text);
  if (text.empty())
    return std::monostate{};
  if (isWholeNumberKind(rule.kind)) {
    const auto number = parseIntegerText(text);
    if (!number)
      throw EDatabaseError("'" + text + "' is not a valid integer value for field '" + rule.label + "'");
    return checkedWholeNumber(rule, *number);
  }
  if (isFloatingKind(rule.kind)) {
    const auto number = parseFloatText(text, FormatSettings().decimalSeparator);
    if (!number)
      throw EDatabaseError("'" + text + "' is not a valid floating point value for field '" + rule.label + "'");
    return *number;
  }
  throw EDatabaseError("Field '" + rule.label + "' of kind " + fieldKindName(rule.kind) + " takes no text");
}

TValue convertFieldValue(const TFieldRule &rule, const TValue &value) {
  if (const auto *text = std::get_if<std::string>(&value))
    return parseFieldText(rule, *text);
  const auto *whole = std::get_if<std::int64_t>(&value);
  const auto *number = std::get_if<double>(&value);
  if (isTextKind(rule.kind)) {
    if (whole)
      return keptText(rule, std::to_string(*whole));
    if (number)
      return keptText(rule, formatGeneralFloat(*number, "."));
    return std::monostate{};
  }
  if (isWholeNumberKind(rule.kind)) {
    if (whole)
      return checkedWholeNumber(rule, *whole);
    if (number)
      return checkedWholeNumber(rule, std::llround(*number));
    return std::monostate{};
  }
  if (isFloatingKind(rule.kind) && whole)
    return static_cast<double>(*whole);
  return value;
}

void requireFieldValue(const TFieldRule &rule, const TValue &value) {
  if (isBlank(value))
    throw EDatabaseError("Field '" + rule.label + "' must have a value");
}
