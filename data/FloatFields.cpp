/*
 * Shows, edits, speaks and parses floating-point values, with the currency flag choosing between
 * money and general number forms. Reading goes through number(), writing through parseFieldText
 * and storeValue.
 */
#include "data/FloatFields.h"

#include "data/FieldRules.h"
#include "data/FieldText.h"
#include "data/FormatSettings.h"
#include "data/SpokenCurrency.h"
#include "text/Utf8.h"

namespace {

char32_t firstCharacter(const std::string &text) {
  std::size_t pos = 0;
  return text.empty() ? U'\0' : utf8::decode(text, pos);
}

} // namespace

// Copies the separator once; readFormatSettings does not update it.
TFloatField::TFloatField(TDataSet *dataSet)
    : TField(dataSet), typedDecimalSeparator_(firstCharacter(FormatSettings().decimalSeparator)) {}

std::optional<double> TFloatField::number() const {
  const TValue &v = value();
  if (const auto *n = std::get_if<double>(&v))
    return *n;
  // Whole numbers are accepted too; a blank or a text gives no number.
  if (const auto *n = std::get_if<std::int64_t>(&v))
    return static_cast<double>(*n);
  return std::nullopt;
}

std::string TFloatField::displayText() const {
  const auto n = number();
  if (!n)
    return {};
  const TFormatSettings &formats = FormatSettings();
  return currency_ ? formats.formatCurrency(*n)
                   : formatGeneralFloat(*n, formats.decimalSeparator, precision_);
}

std::string TFloatField::editText() const {
  const auto n = number();
  if (!n)
    return {};
  const TFormatSettings &formats = FormatSettings();
  // Leaves out symbol and grouping and uses the number separator, not the currency one, because
  // setText reads with that: 1234.5 is edited as "1234.50" with two decimals and ".".
  return currency_ ? formatFixedFloat(*n, formats.currencyDecimals, formats.decimalSeparator)
                   : formatGeneralFloat(*n, formats.decimalSeparator, precision_);
}

std::string TFloatField::spokenText() const {
  const auto n = number();
  return currency_ && n ? spokenCurrency(*n, FormatSettings()) : displayText();
}

bool TFloatField::isValidChar(char32_t ch) const {
  // Judges single characters, not their order: "1-E" gets through and setText refuses it.
  return ch == '+' || ch == '-' || (ch >= '0' && ch <= '9') || ch == 'E' || ch == 'e' ||
         (ch != U'\0' && ch == typedDecimalSeparator_);
}

void TFloatField::setText(const std::string &text) { storeValue(parseFieldText(rule(), text)); }
