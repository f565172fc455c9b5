#pragma once
#include <string>
#include <vector>

// How a file writes its numbers and amounts of money: the decimal separator,
// the marks that group the thousands and the currency symbol. The import turns
// such a text into the plain form the field rules read ("12990.5").
struct NumberTexts {
  std::string decimal = ".";
  std::string moneyDecimal = ".";
  std::vector<std::string> grouping;
  std::string currency;

  // "12 990,50": a decimal comma, thousands grouped by spaces.
  static NumberTexts decimalComma();
  // The user's regional formats (LC_NUMERIC, LC_MONETARY), as the window
  // shows numbers and amounts: "9 990,00 ₽" under ru_RU.
  static NumberTexts userLocale();

  std::string plain(const std::string &text, bool money) const;
};
