/*
 * Shows, edits and stores decimal numbers kept as text with a point. Display and edit text both
 * come from shownText, which rounds to the scale and puts in the regional separator. Typed text
 * goes the other way, through parseFieldText under a rule carrying precision and scale.
 */
#include "data/BCDField.h"

#include "data/DecimalText.h"
#include "data/FieldRules.h"
#include "data/FormatSettings.h"
#include "text/Utf8.h"

namespace {

char32_t firstCharacter(const std::string &text) {
  std::size_t pos = 0;
  return text.empty() ? U'\0' : utf8::decode(text, pos);
}

} // namespace

TBCDField::TBCDField(TDataSet *dataSet)
    : TField(dataSet), typedDecimalSeparator_(firstCharacter(FormatSettings().decimalSeparator)) {}

std::string TBCDField::shownText(bool editing) const {
  const auto *stored = std::get_if<std::string>(&value());
  if (!stored)
    return {};
  const auto plain = parseDecimalText(*stored, ".");
  if (!plain)
    return *stored;
  // A value stored with more decimals than the scale is shown rounded but
  // edited in full, so that editing never rounds it unasked.
  const bool rounded = scale_ >= 0 && !(editing && fractionDigits(*plain) > scale_);
  // With scale 2, a stored "1.239" is displayed as "1.24" but edited as "1.239".
  std::string shown = rounded ? roundDecimal(*plain, scale_) : *plain;
  // The separator goes in last, because the steps above work on text with a point.
  if (const auto point = shown.find('.'); point != std::string::npos)
    shown.replace(point, 1, FormatSettings().decimalSeparator);
  return shown;
}

std::string TBCDField::displayText() const { return shownText(false); }

std::string TBCDField::editText() const { return shownText(true); }

// An empty separator is held as NUL, so the NUL test keeps NUL itself from passing as valid.
bool TBCDField::isValidChar(char32_t ch) const {
  return ch == '+' || ch == '-' || (ch >= '0' && ch <= '9') || ch == 'E' || ch == 'e' ||
         (ch != U'\0' && ch == typedDecimalSeparator_);
}

void TBCDField::setText(const std::string &text) { storeValue(parseFieldText(rule(), text)); }

TFieldRule TBCDField::rule() const {
  TFieldRule rule = TField::rule();
  rule.precision = precision_;
  rule.scale = scale_;
  return rule;
}
