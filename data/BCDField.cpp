#include "data/BCDField.h"

#include "data/DecimalText.h"
#include "data/Exceptions.h"
#include "data/FieldText.h"
#include "data/FormatSettings.h"
#include "data/Utf8.h"

namespace {

char32_t firstCharacter(const std::string &text) {
  std::size_t pos = 0;
  return text.empty() ? U'\0' : utf8::decode(text, pos);
}

std::string withSeparator(std::string plain, const std::string &separator) {
  if (const auto point = plain.find('.'); point != std::string::npos) plain.replace(point, 1, separator);
  return plain;
}

} // namespace

TBCDField::TBCDField(TDataSet *dataSet)
    : TField(dataSet), typedDecimalSeparator_(firstCharacter(FormatSettings().decimalSeparator)) {}

std::string TBCDField::displayText() const {
  const auto *stored = std::get_if<std::string>(&value());
  if (!stored) return {};
  const auto plain = parseDecimalText(*stored, ".");
  if (!plain) return *stored;
  const std::string shown = scale_ >= 0 ? roundDecimal(*plain, scale_) : *plain;
  return withSeparator(shown, FormatSettings().decimalSeparator);
}

bool TBCDField::isValidChar(char32_t ch) const {
  return ch == '+' || ch == '-' || (ch >= '0' && ch <= '9') || ch == 'E' || ch == 'e' ||
         (ch != U'\0' && ch == typedDecimalSeparator_);
}

std::string TBCDField::largest() const {
  const int whole = precision_ - std::max(scale_, 0);
  std::string digits = whole > 0 ? std::string(whole, '9') : "0";
  return scale_ > 0 ? digits + "." + std::string(scale_, '9') : digits;
}

void TBCDField::setText(const std::string &text) {
  if (text.empty()) return clear();
  const auto plain = parseDecimalText(text, FormatSettings().decimalSeparator);
  if (!plain)
    throw EDatabaseError("'" + text + "' is not a valid floating point value for field '" + displayLabel() + "'");
  if (scale_ >= 0 && fractionDigits(*plain) > scale_)
    throw EDatabaseError("'" + text + "' has more than " + std::to_string(scale_) + " decimals for field '" +
                         displayLabel() + "'");
  if (precision_ > 0 && wholeDigits(*plain) > precision_ - std::max(scale_, 0))
    throw EDatabaseError(*plain + " is not a valid value for field '" + displayLabel() + "'. The allowed range is -" +
                         largest() + " to " + largest());
  storeValue(*plain);
}

void TBCDField::setValue(const TValue &value) {
  if (const auto *text = std::get_if<std::string>(&value)) return setText(*text);
  if (const auto *number = std::get_if<std::int64_t>(&value)) return setText(std::to_string(*number));
  if (const auto *number = std::get_if<double>(&value))
    return setText(formatGeneralFloat(*number, FormatSettings().decimalSeparator));
  clear();
}
