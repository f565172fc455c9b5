/*
 * Checks that a text is a decimal number, a date, a time or a date with time in the form these
 * values are stored in. The date and time checks fix the total length first and then read fields
 * at set offsets, which lets the combined form reuse both parts. Nothing is converted or
 * corrected; the answer is yes or no.
 */
#include "StoredForms.h"

#include <cctype>

namespace {
bool digitsAt(const std::string &text, size_t from, size_t count, int &value) {
  if (from + count > text.size())
    return false;
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool dateAt(const std::string &text, size_t from) {
  int year = 0, month = 0, day = 0;
  // Each test guards the next: digitsAt proves the text reaches from + 4, where std::string still
  // allows reading its end, and the month is known to be 1 to 12 before daysIn uses it as an
  // index.
  return digitsAt(text, from, 4, year) && text[from + 4] == '-' && digitsAt(text, from + 5, 2, month) &&
         text[from + 7] == '-' && digitsAt(text, from + 8, 2, day) && year >= 1 && month >= 1 &&
         month <= 12 && day >= 1 && day <= daysIn(year, month);
}

bool timeAt(const std::string &text, size_t from) {
  int hour = 0, minute = 0, second = 0;
  // 24:00:00 and a leap second such as 23:59:60 are refused.
  return digitsAt(text, from, 2, hour) && text[from + 2] == ':' && digitsAt(text, from + 3, 2, minute) &&
         text[from + 5] == ':' && digitsAt(text, from + 6, 2, second) && hour < 24 && minute < 60 &&
         second < 60;
}
} // namespace

bool isDecimalText(const std::string &text, int precision, int scale) {
  size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  size_t whole = 0, fraction = 0, significantWhole = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++whole)
    if (significantWhole > 0 || text[i] != '0')
      ++significantWhole;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
      ++fraction;
  // Refuses leftovers such as an exponent or a leading plus, and texts without a digit like "-" or
  // "."; "5." and ".5" get past this test.
  if (i != text.size() || whole + fraction == 0)
    return false;
  if (precision <= 0)
    return true;
  size_t usedFraction = fraction;
  for (size_t end = text.size(); usedFraction > 0 && text[end - 1] == '0'; --end)
    --usedFraction; // trailing zeros add nothing
  // For 5 digits with 2 decimals, "00123.450" counts 3 whole and 2 decimal digits and fits;
  // "1234.5" has 4 whole digits where 3 are allowed.
  return static_cast<int>(usedFraction) <= scale && static_cast<int>(significantWhole) <= precision - scale;
}

bool isIsoDate(const std::string &text) { return text.size() == 10 && dateAt(text, 0); }

bool isIsoTime(const std::string &text) { return text.size() == 8 && timeAt(text, 0); }

bool isIsoDateTime(const std::string &text) {
  return text.size() == 19 && dateAt(text, 0) && text[10] == ' ' && timeAt(text, 11);
}
