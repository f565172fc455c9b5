/*
 * Shows whole-number fields in decimal and reads typed text through parseFieldText, which refuses
 * by throwing before storeValue runs.
 */
#include "data/IntegerFields.h"

#include "data/FieldRules.h"

std::string TIntegerField::displayText() const {
  const TValue &v = value();
  const auto *number = std::get_if<std::int64_t>(&v);
  return number ? std::to_string(*number) : std::string();
}

bool TIntegerField::isValidChar(char32_t ch) const {
  return ch == '+' || ch == '-' || (ch >= '0' && ch <= '9');
}

void TIntegerField::setText(const std::string &text) { storeValue(parseFieldText(rule(), text)); }

// kind() is virtual, so a derived field gets the range of its own kind here.
std::int64_t TIntegerField::minValue() const { return wholeNumberRange(kind()).min; }
std::int64_t TIntegerField::maxValue() const { return wholeNumberRange(kind()).max; }
