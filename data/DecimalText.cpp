/*
 * Reads typed decimal numbers into one plain form, with a point, no exponent and no needless
 * zeros, and rounds and measures numbers in that form. The work is done on digit strings, never on
 * floating point, so no digit is lost to binary rounding. parseDecimalText gathers digits and a
 * power of ten, and plainOf sets the point from them.
 */
#include "data/DecimalText.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Exponents beyond this are refused: a number that needs more digits than
// any column holds is not worth a text of that length.
constexpr int kMaxExponent = 400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// digits times ten to the exponent, digits without leading zeros.
std::string plainOf(bool negative, std::string digits, long exponent) {
  const auto firstSignificant = digits.find_first_not_of('0');
  if (firstSignificant == std::string::npos)
    return "0";
  digits.erase(0, firstSignificant);
  // Drops zeros at the end of the fraction: "1500" with exponent -3 becomes "15" with -1, which
  // prints as 1.5. The loop cannot empty the string, because its first digit is not zero.
  while (exponent < 0 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  std::string out = negative ? "-" : "";
  if (exponent >= 0)
    return out + digits + std::string(exponent, '0');
  // Counts the digits before the point: "12345" with exponent -2 has 3 and gives 123.45, while "5"
  // with -3 has -2 and gives 0.005.
  const long whole = static_cast<long>(digits.size()) + exponent;
  if (whole <= 0)
    return out + "0." + std::string(-whole, '0') + digits;
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

} // namespace

std::optional<std::string> parseDecimalText(std::string_view text, std::string_view decimalSeparator) {
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ')
      ++i;
  };
  skipBlanks();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  std::string digits;
  long exponent = 0;
  const std::size_t start = i;
  while (i < text.size() && isDigit(text[i]))
    digits += text[i++];
  bool hasDigits = i > start;
  if (!decimalSeparator.empty() && text.substr(i, decimalSeparator.size()) == decimalSeparator) {
    i += decimalSeparator.size();
    const std::size_t fraction = i;
    while (i < text.size() && isDigit(text[i]))
      digits += text[i++];
    // Fraction digits join the same string and lower the exponent instead: "12.50" is held as 1250
    // with exponent -2.
    exponent -= static_cast<long>(i - fraction);
    hasDigits = hasDigits || i > fraction;
  }
  if (!hasDigits)
    return std::nullopt;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      negativeExponent = text[i++] == '-';
    const std::size_t from = i;
    long value = 0;
    while (i < text.size() && isDigit(text[i])) {
      // Held at one above the limit, so a long run of digits cannot overflow and is still refused
      // below.
      value = std::min<long>(value * 10 + (text[i++] - '0'), kMaxExponent + 1);
    }
    if (i == from || value > kMaxExponent)
      return std::nullopt;
    exponent += negativeExponent ? -value : value;
  }
  skipBlanks();
  if (i != text.size())
    return std::nullopt;
  std::string plain = plainOf(negative, digits, exponent);
  return plain == "-0" ? "0" : plain;
}

std::string roundDecimal(const std::string &plain, int decimals) {
  const bool negative = !plain.empty() && plain[0] == '-';
  std::string digits = plain.substr(negative ? 1 : 0);
  const auto point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  // Only the first dropped digit decides, so halves go away from zero: with one decimal 0.25
  // becomes 0.3 and -0.25 becomes -0.3. decimals must not be negative, as it serves as index and
  // length.
  const bool roundUp = static_cast<int>(fraction.size()) > decimals && fraction[decimals] >= '5';
  fraction.resize(decimals, '0');
  std::string all = whole + fraction;
  // Carries through nines: 9.99 to one decimal is held as "99", turns to "00", gets a 1 in front
  // and comes out as 10.0.
  if (roundUp) {
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0 && all[i] == '9'; --i)
      all[i] = '0';
    if (i < 0)
      all.insert(all.begin(), '1');
    else
      ++all[i];
  }
  whole = all.substr(0, all.size() - decimals);
  fraction = all.substr(all.size() - decimals);
  std::string out = whole + (decimals > 0 ? "." + fraction : "");
  // A value rounded to nothing loses its sign: -0.04 to one decimal is 0.0.
  const bool zero = out.find_first_not_of("0.") == std::string::npos;
  return negative && !zero ? "-" + out : out;
}

int wholeDigits(const std::string &plain) {
  const std::size_t start = !plain.empty() && plain[0] == '-' ? 1 : 0;
  const std::size_t point = std::min(plain.find('.'), plain.size());
  const std::string whole = plain.substr(start, point - start);
  // A lone zero before the point does not count, so 0.25 has no whole digits.
  return whole == "0" ? 0 : static_cast<int>(whole.size());
}

int fractionDigits(const std::string &plain) {
  const auto point = plain.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(plain.size() - point - 1);
}
