/*
 * Converts numbers and byte strings to and from text, with the decimal separator passed in by the
 * caller. The parsers walk the text once and return an empty optional as soon as it breaks their
 * form, so a result means that the text was used to its end. The float formatters share
 * significantDigits, which rounds a magnitude to decimal digits and an exponent;
 * formatGeneralFloat and fixedDigits then place the point, and formatFixedFloat adds sign and
 * separator.
 */
#include "data/FieldText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

constexpr int kMaxSignificantDigits = 15;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigitValue(char c) {
  if (isDigit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reading numbers must not depend on the process locale's decimal point.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// The significant digits of a positive value rounded to `precision` digits,
// and the decimal exponent of the first one: 1234.5 -> "12345", 3.
struct Significant {
  std::string digits;
  int exponent = 0;
};

// The magnitude must be finite: "inf" and "nan" have no exponent to find, so both callers sort
// them out first. The exponent is taken after rounding, so 9.99 at two digits gives "10" and 1.
Significant significantDigits(double magnitude, int precision) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, precision - 1);
  const std::string_view text(buffer, result.ptr - buffer);
  const auto e = text.find('e');
  Significant s;
  for (char c : text.substr(0, e))
    if (isDigit(c))
      s.digits += c;
  // from_chars accepts "-" but no "+", so for "1.2345e+03" the plus is stepped over as well.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), s.exponent);
  // Rounded up, the largest values pass the largest number there is: their
  // text could not be read back. They are rounded down instead.
  double back = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), back).ec == std::errc::result_out_of_range) {
    // Subtracts one in the last place, borrowing through zeros: at 15 digits the largest double
    // gives 179769313486232, which becomes 179769313486231.
    std::size_t i = s.digits.size();
    while (i-- > 0 && s.digits[i] == '0')
      s.digits[i] = '9';
    --s.digits[i];
  }
  return s;
}

} // namespace

std::optional<std::int64_t> parseIntegerText(std::string_view text, int bits) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  if (i == text.size())
    return std::nullopt;
  bool negative = false;
  int base = 10;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  } else if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    base = 16;
    ++i;
  } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size())
    return std::nullopt;
  // Computed unsigned, so that 64 bits work too; for 32 bits the limit is 2147483647, or
  // 2147483648 after a minus sign.
  const std::uint64_t highest = (std::uint64_t{1} << (bits - 1)) - 1;
  const std::uint64_t limit = negative ? highest + 1 : highest;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = base == 16 ? hexDigitValue(text[i]) : (isDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0)
      return std::nullopt;
    // Tested before multiplying, so magnitude never passes the limit: after 214748364 at 32 bits a
    // 7 is accepted and an 8 refused, unless the number is negative.
    if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
      return std::nullopt;
    magnitude = magnitude * base + digit;
  }
  // Negated while unsigned, because the lowest 64-bit value has no positive counterpart in
  // int64_t.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseFloatText(std::string_view text, std::string_view decimalSeparator) {
  std::string plain; // the number in the C locale's form
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ')
      ++i;
  };
  auto takeDigits = [&] {
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i]))
      plain += text[i++];
    return i > start;
  };
  skipBlanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    plain += text[i++];
  bool hasDigits = takeDigits();
  // An empty separator would match everywhere, so it is ruled out first.
  if (!decimalSeparator.empty() && text.substr(i, decimalSeparator.size()) == decimalSeparator) {
    plain += '.';
    i += decimalSeparator.size();
    // takeDigits comes first in the expression: after "12" the short circuit would otherwise skip
    // the fraction. Digits on either side suffice, so "5," and ",5" pass and "," alone does not.
    hasDigits = takeDigits() || hasDigits;
  }
  if (!hasDigits)
    return std::nullopt;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      plain += text[i++];
    if (!takeDigits())
      return std::nullopt;
  }
  skipBlanks();
  if (i != text.size())
    return std::nullopt;
  errno = 0;
  const double value = strtod_l(plain.c_str(), nullptr, cLocale());
  // strtod may also report ERANGE for numbers too small to hold; those are kept as zero or nearly
  // zero, and only overflow is refused.
  if (errno == ERANGE && std::isinf(value))
    return std::nullopt;
  return value;
}

std::string formatGeneralFloat(double value, std::string_view decimalSeparator, int precision) {
  if (value == 0)
    return "0";
  if (!std::isfinite(value))
    return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  Significant s = significantDigits(std::fabs(value), precision);
  while (s.digits.size() > 1 && s.digits.back() == '0')
    s.digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  // With 15 digits, 1E14 is still written out as 100000000000000 and 1E15 takes the exponent form;
  // downwards, 0,00001 is the last power of ten written out.
  if (s.exponent >= precision || s.exponent < -5) {
    out += s.digits[0];
    if (s.digits.size() > 1)
      out.append(decimalSeparator).append(s.digits, 1);
    return out + "E" + std::to_string(s.exponent);
  }
  if (s.exponent < 0)
    return out.append("0").append(decimalSeparator).append(-s.exponent - 1, '0') + s.digits;
  const auto integerDigits = static_cast<std::size_t>(s.exponent) + 1;
  if (s.digits.size() <= integerDigits)
    return out + s.digits + std::string(integerDigits - s.digits.size(), '0');
  return out.append(s.digits, 0, integerDigits).append(decimalSeparator).append(s.digits, integerDigits);
}

std::string fixedDigits(double value, int decimals) {
  const double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude))
    return std::isnan(magnitude) ? "NAN" : "INF";
  const Significant s = significantDigits(magnitude, kMaxSignificantDigits);
  // Counts the digits that would be shown: 1234.5 with 2 places needs 3 + 1 + 2 = 6, so the value
  // can be rounded directly.
  if (magnitude == 0 || s.exponent + 1 + decimals <= kMaxSignificantDigits) {
    std::string buffer(64, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::fixed, decimals);
    buffer.resize(result.ptr - buffer.data());
    return buffer;
  }
  // More digits than 15 would show: the places beyond the 15th are zeros.
  std::string integerPart, fraction;
  if (s.exponent >= 0) {
    const auto integerDigits = static_cast<std::size_t>(s.exponent) + 1;
    integerPart = s.digits.substr(0, integerDigits);
    integerPart.append(integerDigits - integerPart.size(), '0');
    if (integerDigits < s.digits.size())
      fraction = s.digits.substr(integerDigits);
  } else {
    integerPart = "0";
    fraction = std::string(-s.exponent - 1, '0') + s.digits;
  }
  // Only ever pads, since this branch is reached when the places outnumber the digits left:
  // 1234567890123.456 with 4 places has "46" left and gives "1234567890123.4600".
  fraction.resize(decimals, '0');
  return decimals > 0 ? integerPart + "." + fraction : integerPart;
}

std::string formatFixedFloat(double value, int decimals, std::string_view decimalSeparator) {
  std::string digits = fixedDigits(value, decimals);
  if (const auto point = digits.find('.'); point != std::string::npos)
    digits.replace(point, 1, decimalSeparator);
  return value < 0 ? "-" + digits : digits;
}

std::string hexText(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\\x";
  // Read as unsigned char, since a negative char would shift to an index outside the table.
  for (unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

std::optional<std::string> parseHexText(std::string_view text) {
  // The even length guarantees a second digit for each pair read below. "\x" alone is valid and
  // gives an empty string, not an empty optional.
  if (text.size() < 2 || text[0] != '\\' || (text[1] != 'x' && text[1] != 'X') || text.size() % 2 != 0)
    return std::nullopt;
  std::string bytes;
  for (std::size_t i = 2; i < text.size(); i += 2) {
    const int high = hexDigitValue(text[i]), low = hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}
