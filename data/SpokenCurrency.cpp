/*
 * Turns an amount into text for a voice. The amount is first rounded to fixed digits; roubles are
 * then built from those digits with the matching noun forms, while other currencies, or digits
 * that are no plain number, take the display format without its thousands separator.
 */
#include "data/SpokenCurrency.h"

#include "data/FieldText.h"
#include "data/FormatSettings.h"

#include <algorithm>

namespace {
// The word after a whole number in Russian: one (1, 21), few (2-4, 22) or many (5-20, 25).
const char *russianForm(const std::string &digits, const char *one, const char *few, const char *many) {
  // Two digits decide the form and keep std::stoi in range for long amounts: 111 gives 11 and
  // "many", 121 gives 21 and "one".
  const int lastTwo = std::stoi(digits.size() > 2 ? digits.substr(digits.size() - 2) : digits);
  if (lastTwo % 100 >= 11 && lastTwo % 100 <= 14)
    return many;
  switch (lastTwo % 10) {
  case 1: return one;
  case 2:
  case 3:
  case 4: return few;
  default: return many;
  }
}

bool allZeros(const std::string &digits) {
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
}

std::string roubles(const std::string &fixed, bool negative) {
  const auto point = fixed.find('.');
  const std::string whole = fixed.substr(0, point);
  std::string kopecks = point == std::string::npos ? std::string() : fixed.substr(point + 1);
  // The sign is dropped when the digits came out as "0.00".
  std::string out = negative && !(allZeros(whole) && allZeros(kopecks)) ? "минус " : "";
  out += whole + " " + russianForm(whole, "рубль", "рубля", "рублей");
  if (!allZeros(kopecks)) {
    // Leading zeros go, so "05" is read as "5"; "50" stays whole.
    kopecks.erase(0, std::min(kopecks.find_first_not_of('0'), kopecks.size() - 1));
    out += " " + kopecks + " " + russianForm(kopecks, "копейка", "копейки", "копеек");
  }
  return out;
}
} // namespace

std::string spokenCurrency(double amount, const TFormatSettings &formats) {
  const std::string fixed = fixedDigits(amount, formats.currencyDecimals);
  const bool number = !fixed.empty() && fixed.find_first_not_of("0123456789.") == std::string::npos;
  if (formats.currencyCode == "RUB" && number &&
      (formats.currencyDecimals == 0 || formats.currencyDecimals == 2))
    return roubles(fixed, amount < 0);
  TFormatSettings ungrouped = formats;
  ungrouped.currencyThousandSeparator.clear();
  return ungrouped.formatCurrency(amount);
}
