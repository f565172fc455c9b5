#pragma once
#include "data/Field.h"

#include <optional>

// A floating-point field: shows and edits its value in the shortest general
// form (up to 15 significant digits) with the regional decimal separator,
// and reads typed decimal numbers with an optional exponent. The characters
// accepted while typing use the decimal separator in force when the field
// was made, so a later change of the regional formats leaves that set alone.
class TFloatField : public TField {
public:
  explicit TFloatField(TDataSet *dataSet);
  TFieldKind kind() const override { return TFieldKind::Float; }
  std::string displayText() const override;
  std::string editText() const override;
  std::string spokenText() const override;
  bool isValidChar(char32_t ch) const override;
  void setText(const std::string &text) override;
  // Shown as an amount of money by the regional formats.
  bool currency() const { return currency_; }
  void setCurrency(bool c) { currency_ = c; }
  int precision() const { return precision_; }
  void setPrecision(int p) { precision_ = p; }

protected:
  std::optional<double> number() const;

private:
  bool currency_ = false;
  int precision_ = 15;
  char32_t typedDecimalSeparator_;
};

// An amount of money (64-bit floating point), shown with the regional
// currency symbol, patterns, separators and decimals, and edited in
// fixed-point form with the currency decimals.
class TCurrencyField : public TFloatField {
public:
  explicit TCurrencyField(TDataSet *dataSet) : TFloatField(dataSet) { setCurrency(true); }
  TFieldKind kind() const override { return TFieldKind::Currency; }
};
