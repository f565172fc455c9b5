/*
 * Turns a number or amount written in a regional style into plain digits with a point: the
 * currency symbol and the grouping marks go first, then the decimal separator is replaced. The two
 * factories fill in the marks; a default value removes nothing and keeps the point.
 */
#include "tools/NumberTexts.h"

#include "data/FormatSettings.h"

#include <clocale>

namespace {

const char *const kNoBreakSpace = "\xC2\xA0";
const char *const kNarrowNoBreakSpace = "\xE2\x80\xAF";

void eraseAll(std::string &text, const std::string &part) {
  // An empty part would be found at the same place again and again, and the loop would never end.
  if (part.empty())
    return;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
    text.erase(at, part.size());
}

} // namespace

NumberTexts NumberTexts::decimalComma() { return {",", ",", {" ", kNoBreakSpace, kNarrowNoBreakSpace}, ""}; }

// The formats are read under the user's locale, which is put back at once:
// the admin command itself keeps the C locale.
NumberTexts NumberTexts::userLocale() {
  // Copied into a string, because the next setlocale call may overwrite the text returned.
  const std::string kept = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "");
  const TFormatSettings formats = TFormatSettings::fromLocale();
  std::setlocale(LC_ALL, kept.c_str());
  return {
      formats.decimalSeparator,
      formats.currencyDecimalSeparator,
      {formats.thousandSeparator, formats.currencyThousandSeparator, kNoBreakSpace, kNarrowNoBreakSpace, " "},
      formats.currencyString};
}

std::string NumberTexts::plain(const std::string &text, bool money) const {
  std::string result = text;
  eraseAll(result, currency);
  const std::string &separator = money ? moneyDecimal : decimal;
  // A mark equal to the decimal separator must stay, or "12,5" would become "125".
  for (const std::string &mark : grouping)
    if (mark != separator)
      eraseAll(result, mark);
  if (separator == "." || separator.empty())
    return result;
  // Under decimalComma(), "12 990,50" is "12990,50" by now and leaves as "12990.50".
  std::string withPoint;
  for (size_t at = 0; at < result.size();) {
    if (result.compare(at, separator.size(), separator) == 0) {
      withPoint.push_back('.');
      at += separator.size();
    } else {
      withPoint.push_back(result[at++]);
    }
  }
  return withPoint;
}
