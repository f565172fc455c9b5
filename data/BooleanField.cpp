/*
 * Shows a stored integer as one of two fixed texts, nonzero as True; without an integer the text
 * is empty.
 */
#include "data/BooleanField.h"

#include "data/FieldRules.h"

std::string TBooleanField::displayText() const {
  const auto *truth = std::get_if<std::int64_t>(&value());
  if (!truth)
    return {};
  return *truth ? kTrueText : kFalseText;
}

void TBooleanField::setText(const std::string &text) { storeValue(parseFieldText(rule(), text)); }
