/*
 * Turns typed texts and given values into what a field of a kind stores, or throws EDatabaseError
 * with a message naming the field's label. parseFieldText picks a helper by kind;
 * convertFieldValue hands texts to it and converts numbers itself, and both end in the same checks
 * (keptText, checkedWholeNumber, checkedDecimal), so limits agree on either path. A missing value
 * is std::monostate and passes these conversions; requireFieldValue is the separate step that
 * refuses it. Nothing is kept between calls, but decimal separators and date pictures come from
 * the shared FormatSettings().
 */
#include "data/FieldRules.h"

#include "data/BooleanField.h"
#include "data/DateTimeText.h"
#include "data/DecimalText.h"
#include "data/Exceptions.h"
#include "data/FieldText.h"
#include "data/FormatSettings.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

// Goes through a double with 15 significant digits, so a longer number appears rounded. That
// touches the message, not the value stored.
std::string generalNumber(std::int64_t n) { return formatGeneralFloat(static_cast<double>(n), "."); }

TValue checkedWholeNumber(const TFieldRule &rule, std::int64_t number) {
  const TWholeRange range = wholeNumberRange(rule.kind);
  // LargeInt spans the whole of int64, so this test cannot fail for it.
  if (number < range.min || number > range.max)
    throw EDatabaseError(generalNumber(number) + " is not a valid value for field '" + rule.label +
                         "'. The allowed range is " + generalNumber(range.min) + " to " +
                         generalNumber(range.max));
  return number;
}

// Text that is too long is cut, not refused: with size 3, "abcd" is kept as "abc". Size counts
// characters, not bytes, hence utf8::left.
TValue keptText(const TFieldRule &rule, const std::string &text) {
  std::string kept = rule.size > 0 ? utf8::left(text, static_cast<std::size_t>(rule.size)) : text;
  if (kept.empty())
    return std::monostate{};
  return kept;
}

// Callers dereference their empty-able result right after calling this, so it must not return.
[[noreturn]] void refuseFloat(const TFieldRule &rule, const std::string &text) {
  throw EDatabaseError("'" + text + "' is not a valid floating point value for field '" + rule.label + "'");
}

// "999.99" for precision 5 and scale 2.
std::string largestDecimal(const TFieldRule &rule) {
  // An undeclared scale (-1) counts as 0. With precision 2 and scale 2 no whole digits remain, and
  // the limit reads "0.99".
  const int whole = rule.precision - std::max(rule.scale, 0);
  const std::string digits = whole > 0 ? std::string(whole, '9') : "0";
  return rule.scale > 0 ? digits + "." + std::string(rule.scale, '9') : digits;
}

// A plain decimal text checked against the declared scale and precision.
TValue checkedDecimal(const TFieldRule &rule, const std::string &text, const std::string &plain) {
  // An undeclared scale (-1) or precision (0) skips its test. With precision 5 and scale 2,
  // "1.234" fails here for its three decimals, while "1234.5" fails the next test, since 5 - 2
  // leaves three whole digits.
  if (rule.scale >= 0 && fractionDigits(plain) > rule.scale)
    throw EDatabaseError("'" + text + "' has more than " + std::to_string(rule.scale) +
                         " decimals for field '" + rule.label + "'");
  if (rule.precision > 0 && wholeDigits(plain) > rule.precision - std::max(rule.scale, 0))
    throw EDatabaseError(plain + " is not a valid value for field '" + rule.label +
                         "'. The allowed range is -" + largestDecimal(rule) + " to " + largestDecimal(rule));
  return plain;
}

// Kinds other than Date and Time come out as DateTime, so call it for the three date and time
// kinds alone.
TDateTimePart dateTimePart(TFieldKind kind) {
  return kind == TFieldKind::Date   ? TDateTimePart::Date
         : kind == TFieldKind::Time ? TDateTimePart::Time
                                    : TDateTimePart::DateTime;
}

TValue parsedDateTime(const TFieldRule &rule, const std::string &text) {
  const TDateTimePart part = dateTimePart(rule.kind);
  // ISO 8601 is tried before the regional picture, so a text in the stored form reads the same
  // under any regional format.
  auto parsed = parseIsoText(text, part);
  if (!parsed) {
    TDateTimeValue typed;
    // Matching the picture does not make a real date or time, so the parts are checked as well.
    if (!parsePicture(text, dateTimePicture(part), typed) || !isValidDateTime(typed, part)) {
      const char *what = part == TDateTimePart::Date   ? "date"
                         : part == TDateTimePart::Time ? "time"
                                                       : "date and time";
      throw EDatabaseError("'" + text + "' is not a valid " + what + " for field '" + rule.label + "'");
    }
    parsed = typed;
  }
  // Whichever form was typed, the ISO text is stored, so the value does not depend on the regional
  // formats.
  return isoText(*parsed, part);
}

TValue parsedTruth(const TFieldRule &rule, const std::string &text) {
  // True when the text is a beginning of the word in any case: "tr" fits "True". An empty text
  // would fit both words, so parseFieldText turns it into a blank before coming here.
  auto begins = [&text](const char *word) {
    return text.size() <= std::char_traits<char>::length(word) &&
           strncasecmp(word, text.c_str(), text.size()) == 0;
  };
  if (begins(TBooleanField::kTrueText))
    return std::int64_t{1};
  if (begins(TBooleanField::kFalseText))
    return std::int64_t{0};
  throw EDatabaseError("'" + text + "' is not a valid boolean value for field '" + rule.label + "'");
}

TValue parsedBytes(const TFieldRule &rule, const std::string &text) {
  const auto bytes = parseHexText(text);
  if (!bytes)
    throw EDatabaseError("'" + utf8::left(text, 40) + (utf8::length(text) > 40 ? "..." : "") +
                         "' is not a valid hexadecimal value for field '" + rule.label + "'");
  // Hexadecimal text that holds no bytes is stored as blank, like an empty text.
  if (bytes->empty())
    return std::monostate{};
  return *bytes;
}

} // namespace

bool isTextKind(TFieldKind kind) { return kind == TFieldKind::String || kind == TFieldKind::FixedChar; }

bool isWholeNumberKind(TFieldKind kind) {
  return kind == TFieldKind::SmallInt || kind == TFieldKind::Integer || kind == TFieldKind::Word ||
         kind == TFieldKind::AutoInc || kind == TFieldKind::LargeInt;
}

bool isFloatingKind(TFieldKind kind) { return kind == TFieldKind::Float || kind == TFieldKind::Currency; }

bool hasDecimals(TFieldKind kind) { return isFloatingKind(kind) || kind == TFieldKind::BCD; }

TWholeRange wholeNumberRange(TFieldKind kind) {
  switch (kind) {
  case TFieldKind::SmallInt: return {-32768, 32767};
  case TFieldKind::Word: return {0, 65535};
  case TFieldKind::LargeInt: return {INT64_MIN, INT64_MAX};
  // Serves Integer and AutoInc, but also answers for kinds that are no whole numbers, so test
  // isWholeNumberKind first.
  default: return {-2147483648LL, 2147483647LL};
  }
}

TValueAlternative valueAlternative(TFieldKind kind) {
  if (isWholeNumberKind(kind) || kind == TFieldKind::Boolean)
    return TValueAlternative::Whole;
  if (isFloatingKind(kind))
    return TValueAlternative::Floating;
  return TValueAlternative::Text;
}

std::string dateTimePicture(TDateTimePart part) {
  const TFormatSettings &formats = FormatSettings();
  switch (part) {
  case TDateTimePart::Date: return formats.shortDateFormat;
  case TDateTimePart::Time: return formats.longTimeFormat;
  case TDateTimePart::DateTime: break;
  }
  return formats.shortDateFormat + " " + formats.longTimeFormat;
}

TValue parseFieldText(const TFieldRule &rule, const std::string &text) {
  if (isTextKind(rule.kind) || rule.kind == TFieldKind::Unknown)
    return keptText(rule, text);
  // From here on an empty text means no value; the parsers below do not have to deal with it.
  if (text.empty())
    return std::monostate{};
  switch (rule.kind) {
  case TFieldKind::BCD: {
    const auto plain = parseDecimalText(text, FormatSettings().decimalSeparator);
    if (!plain)
      refuseFloat(rule, text);
    return checkedDecimal(rule, text, *plain);
  }
  case TFieldKind::Date:
  case TFieldKind::Time:
  case TFieldKind::DateTime: return parsedDateTime(rule, text);
  case TFieldKind::Boolean: return parsedTruth(rule, text);
  case TFieldKind::Blob: return parsedBytes(rule, text);
  default: break;
  }
  if (isWholeNumberKind(rule.kind)) {
    // The narrow kinds are read as 32 bits and then checked against their own range. For SmallInt,
    // "40000" is therefore refused with the allowed range, but "3000000000", which does not fit 32
    // bits, as no valid integer.
    const auto number = parseIntegerText(text, rule.kind == TFieldKind::LargeInt ? 64 : 32);
    if (!number)
      throw EDatabaseError("'" + text + "' is not a valid integer value for field '" + rule.label + "'");
    return checkedWholeNumber(rule, *number);
  }
  if (isFloatingKind(rule.kind)) {
    const auto number = parseFloatText(text, FormatSettings().decimalSeparator);
    if (!number)
      refuseFloat(rule, text);
    return *number;
  }
  throw EDatabaseError("Field '" + rule.label + "' of kind " + fieldKindName(rule.kind) + " takes no text");
}

TValue convertFieldValue(const TFieldRule &rule, const TValue &value) {
  // Texts follow the typing rules even when a program supplies them, including the regional
  // decimal separator.
  if (const auto *text = std::get_if<std::string>(&value))
    return parseFieldText(rule, *text);
  const auto *whole = std::get_if<std::int64_t>(&value);
  const auto *number = std::get_if<double>(&value);
  if (rule.kind == TFieldKind::BCD) {
    // Numbers are written with "." and read back with ".", independent of the regional separator,
    // then meet the same scale and precision checks as typed text. An empty string here stands for
    // a blank value.
    const std::string plain = whole ? std::to_string(*whole) : number ? formatGeneralFloat(*number, ".") : "";
    if (plain.empty())
      return std::monostate{};
    const auto parsed = parseDecimalText(plain, ".");
    if (!parsed)
      refuseFloat(rule, plain);
    return checkedDecimal(rule, plain, *parsed);
  }
  if (isTextKind(rule.kind) || rule.kind == TFieldKind::Unknown) {
    if (whole)
      return keptText(rule, std::to_string(*whole));
    if (number)
      return keptText(rule, formatGeneralFloat(*number, "."));
    return std::monostate{};
  }
  if (isWholeNumberKind(rule.kind)) {
    if (whole)
      return checkedWholeNumber(rule, *whole);
    // Rounds halves away from zero before the range check: 2.5 becomes 3, and 32767.5 becomes
    // 32768, which SmallInt refuses.
    if (number)
      return checkedWholeNumber(rule, std::llround(*number));
    return std::monostate{};
  }
  if (isFloatingKind(rule.kind) && whole)
    return static_cast<double>(*whole);
  // What passes unchanged includes a blank, a double for a floating kind and a whole number for
  // Boolean.
  return value;
}

void requireFieldValue(const TFieldRule &rule, const TValue &value) {
  if (isBlank(value))
    throw EDatabaseError("Field '" + rule.label + "' must have a value");
}
