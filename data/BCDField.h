#pragma once
#include "data/Field.h"

// A fixed-point number of Precision digits, Scale of them after the point.
// Its value is the number's exact decimal text ("1234.5"), so nothing is
// rounded on the way to or from the table. Shown and edited with Scale
// decimals and the regional decimal separator; without a declared scale
// (-1) as stored ("1", "2,5"). Typed text follows the floating-point rules
// and is refused beyond the precision or with more decimals than the scale.
// A value stored with more decimals is shown rounded and edited in full; one
// that is not a number is shown as stored.
class TBCDField : public TField {
public:
  explicit TBCDField(TDataSet *dataSet);
  TFieldKind kind() const override { return TFieldKind::BCD; }
  std::string displayText() const override;
  std::string editText() const override;
  bool isValidChar(char32_t ch) const override;
  void setText(const std::string &text) override;
  TFieldRule rule() const override;
  int precision() const { return precision_; }
  void setPrecision(int p) { precision_ = p; }
  int scale() const { return scale_; }
  void setScale(int s) { scale_ = s; }

private:
  std::string shownText(bool editing) const;
  int precision_ = 0; // 0: not declared, no range
  int scale_ = -1;    // -1: not declared
  char32_t typedDecimalSeparator_;
};
