#include "data/IntegerFields.h"

#include "data/Exceptions.h"
#include "data/FieldText.h"

#include <cmath>

TIntegerField::TIntegerField(TDataSet *dataSet, std::int64_t minValue, std::int64_t maxValue)
    : TField(dataSet), minValue_(minValue), maxValue_(maxValue) {}

std::string TIntegerField::displayText() const {
  const TValue &v = value();
  const auto *number = std::get_if<std::int64_t>(&v);
  return number ? std::to_string(*number) : std::string();
}

bool TIntegerField::isValidChar(char32_t ch) const {
  return ch == '+' || ch == '-' || (ch >= '0' && ch <= '9');
}

void TIntegerField::setText(const std::string &text) {
  if (text.empty()) return clear();
  const auto number = parseIntegerText(text, maxValue_ > 2147483647LL ? 64 : 32);
  if (!number)
    throw EDatabaseError("'" + text + "' is not a valid integer value for field '" + displayLabel() + "'");
  storeChecked(*number);
}

void TIntegerField::setValue(const TValue &value) {
  if (const auto *text = std::get_if<std::string>(&value)) return setText(*text);
  if (const auto *number = std::get_if<std::int64_t>(&value)) return storeChecked(*number);
  if (const auto *number = std::get_if<double>(&value)) return storeChecked(std::llround(*number));
  clear();
}

void TIntegerField::storeChecked(std::int64_t number) {
  if (number < minValue_ || number > maxValue_) {
    auto general = [](std::int64_t n) { return formatGeneralFloat(static_cast<double>(n), "."); };
    throw EDatabaseError(general(number) + " is not a valid value for field '" + displayLabel() +
                         "'. The allowed range is " + general(minValue_) + " to " + general(maxValue_));
  }
  storeValue(number);
}
