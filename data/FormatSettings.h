#pragma once
#include <string>

// The user's regional formats, read from the process locale (LC_MONETARY,
// LC_NUMERIC): what displaying and parsing numbers and amounts use. The
// currency patterns are those of the classic desktop platform: positive 0 to
// 3 and negative 0 to 15. The POSIX locale gets 2 decimals, "." and no symbol.
struct TFormatSettings {
  std::string currencyString; // "₽"
  std::string currencyCode;   // "RUB": the international code, which names the currency
  int currencyFormat = 0;     // positive pattern 0..3
  int negCurrFormat = 0;      // negative pattern 0..15
  int currencyDecimals = 2;
  std::string thousandSeparator; // may be several bytes (U+202F)
  std::string decimalSeparator = ".";
  // The separators of amounts of money, which a locale may set apart from those of numbers.
  std::string currencyThousandSeparator;
  std::string currencyDecimalSeparator = ".";
  std::string dateSeparator = "/", timeSeparator = ":", shortDateFormat, longTimeFormat;
  std::string listSeparator = ",";

  // Reads the formats of the current process locale.
  static TFormatSettings fromLocale();
  // The money text of an amount, with at most 15 significant digits.
  std::string formatCurrency(double amount) const;
};

// The formats in force; read at start-up and again on request.
// The currency patterns (currencyFormat, negCurrFormat) for where a locale
// puts the symbol (csPrecedes), a blank (sepBySpace) and the sign (signPosn,
// 0 parentheses to 4), as its monetary conventions give them.
int positiveCurrencyPattern(char csPrecedes, char sepBySpace);
int negativeCurrencyPattern(char csPrecedes, char sepBySpace, char signPosn);

const TFormatSettings &FormatSettings();
void readFormatSettings();
