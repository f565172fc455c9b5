/*
 * Reads the C locale into one shared TFormatSettings and lays out amounts of money from it.
 * fromLocale translates the locale's monetary fields into pattern numbers and its strftime formats
 * into picture texts; formatCurrency later uses the pattern number as an index into the layout
 * tables. The shared settings are filled on the first FormatSettings() call, so the process locale
 * must be set before that, or readFormatSettings called after it.
 */
#include "data/FormatSettings.h"

#include "data/FieldText.h"

#include <climits>
#include <clocale>
#include <langinfo.h>

namespace {

// "$" stands for the currency symbol and "1" for the number.
const char *const kPositivePatterns[] = {"$1", "1$", "$ 1", "1 $"};
// The position in this table is the pattern number that negativeCurrencyPattern returns, so the
// order must not change.
const char *const kNegativePatterns[] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
                                         "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

// An lconv flag may also be CHAR_MAX, meaning unspecified; comparing with 1 treats that as not
// set.
bool isSet(char flag) { return flag == 1; }

// Whether a grouping string asks for thousands groups at all.
bool groups(const char *grouping) { return grouping && *grouping > 0 && *grouping != CHAR_MAX; }

std::string orDefault(const char *text, const std::string &fallback) {
  return text && *text ? std::string(text) : fallback;
}

// The first character of a date or time format that is neither a
// conversion nor a letter: "." of "%d.%m.%Y".
std::string separatorOf(const std::string &format, const std::string &fallback) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%') {
      // Steps over the conversion letter, so "%d.%m.%Y" gives "." and "%T", with nothing else in
      // it, gives the fallback.
      ++i;
      continue;
    }
    return std::string(1, format[i]);
  }
  return fallback;
}

// A strftime format in the platform's picture letters: "%d.%m.%Y" -> "dd.mm.yyyy".
std::string pictureOf(const std::string &format) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A lone "%" at the end has no letter after it and is copied as it stands.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    switch (format[++i]) {
    case 'd': out += "dd"; break;
    case 'e': out += "d"; break;
    case 'm': out += "mm"; break;
    case 'y': out += "yy"; break;
    case 'Y': out += "yyyy"; break;
    case 'H': out += "hh"; break;
    case 'I': out += "hh"; break;
    // Minutes are "nn" because "mm" already means the month.
    case 'M': out += "nn"; break;
    case 'S': out += "ss"; break;
    case 'p': out += "AMPM"; break;
    case 'T': out += "hh:nn:ss"; break;
    case 'r': out += "hh:nn:ss AMPM"; break;
    case 'D': out += "mm/dd/yy"; break;
    case '%': out += '%'; break;
    // Conversions without a picture letter are dropped, while the characters around them stay.
    default: break;
    }
  }
  return out;
}

// Puts thousands separators into the whole-number digits of a "1234.50" text
// and the decimal separator in place of its ".".
std::string withSeparators(const std::string &digits, const std::string &thousands,
                           const std::string &decimal) {
  const auto point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // Counts digits from the right: "1234567" gets a separator before the 2 and the 5. The test i
    // > 0 keeps "123" from starting with one.
    if (i > 0 && (whole.size() - i) % 3 == 0)
      out += thousands;
    out += whole[i];
  }
  if (point != std::string::npos)
    out += decimal + digits.substr(point + 1);
  return out;
}

TFormatSettings &current() {
  static TFormatSettings settings = TFormatSettings::fromLocale();
  return settings;
}

} // namespace

TFormatSettings TFormatSettings::fromLocale() {
  const lconv *lc = localeconv();
  TFormatSettings s;
  s.currencyString = orDefault(lc->currency_symbol, "");
  s.currencyCode = orDefault(lc->int_curr_symbol, "");
  // The international code carries a separator as its fourth character, often a blank ("RUB ").
  // For an empty code the search gives npos, npos + 1 wraps to 0, and the erase does nothing
  // harmful.
  s.currencyCode.erase(s.currencyCode.find_last_not_of(' ') + 1);
  // CHAR_MAX means the locale states no number of decimals, as the POSIX locale does; 2 is used
  // then.
  s.currencyDecimals = lc->frac_digits >= 0 && lc->frac_digits != CHAR_MAX ? lc->frac_digits : 2;
  s.decimalSeparator = orDefault(lc->decimal_point, ".");
  s.thousandSeparator = groups(lc->grouping) ? orDefault(lc->thousands_sep, "") : "";
  // Falls back on decimalSeparator, which must therefore be set first.
  s.currencyDecimalSeparator = orDefault(lc->mon_decimal_point, s.decimalSeparator);
  s.currencyThousandSeparator = groups(lc->mon_grouping) ? orDefault(lc->mon_thousands_sep, "") : "";
  s.currencyFormat = positiveCurrencyPattern(lc->p_cs_precedes, lc->p_sep_by_space);
  s.negCurrFormat = negativeCurrencyPattern(lc->n_cs_precedes, lc->n_sep_by_space, lc->n_sign_posn);
  const std::string dateFormat = nl_langinfo(D_FMT), timeFormat = nl_langinfo(T_FMT);
  s.dateSeparator = separatorOf(dateFormat, "/");
  s.timeSeparator = separatorOf(timeFormat, ":");
  s.shortDateFormat = pictureOf(dateFormat);
  s.longTimeFormat = pictureOf(timeFormat);
  // A list separator equal to the decimal comma would make lists of numbers ambiguous.
  s.listSeparator.assign(1, s.decimalSeparator == "," ? ';' : ',');
  return s;
}

int positiveCurrencyPattern(char csPrecedes, char sepBySpace) {
  // Symbol after the number adds 1 and a blank adds 2, so both give 3, "1 $".
  return (isSet(csPrecedes) ? 0 : 1) + (isSet(sepBySpace) ? 2 : 0);
}

int negativeCurrencyPattern(char csPrecedes, char sepBySpace, char signPosn) {
  // Rows: sign position 0 (parentheses) to 4; columns: without, with a blank.
  static const int symbolFirst[5][2] = {{0, 14}, {1, 9}, {3, 11}, {1, 9}, {2, 12}};
  static const int symbolLast[5][2] = {{4, 15}, {5, 8}, {7, 10}, {6, 13}, {7, 10}};
  // An unspecified sign position becomes 1, the sign before everything. With the symbol last and a
  // blank, that picks pattern 8, "-1 $".
  const int position = signPosn >= 0 && signPosn <= 4 ? signPosn : 1;
  const int blank = isSet(sepBySpace) ? 1 : 0;
  return isSet(csPrecedes) ? symbolFirst[position][blank] : symbolLast[position][blank];
}

std::string TFormatSettings::formatCurrency(double amount) const {
  // fixedDigits returns the magnitude, so the minus sign or parentheses come from the pattern
  // alone.
  const std::string number = withSeparators(fixedDigits(amount, currencyDecimals), currencyThousandSeparator,
                                            currencyDecimalSeparator);
  const bool negative = amount < 0;
  const int count = negative ? 16 : 4;
  const int pattern = negative ? negCurrFormat : currencyFormat;
  // A pattern number outside its table falls back to entry 0.
  const char *layout =
      (negative ? kNegativePatterns : kPositivePatterns)[pattern >= 0 && pattern < count ? pattern : 0];
  std::string out;
  for (const char *p = layout; *p; ++p) {
    if (*p == '$')
      out += currencyString;
    else if (*p == '1')
      out += number;
    else
      out += *p;
  }
  return out;
}

const TFormatSettings &FormatSettings() { return current(); }

// Assigns into the same object, so references obtained from FormatSettings() stay valid and see
// the new formats.
void readFormatSettings() { current() = TFormatSettings::fromLocale(); }
