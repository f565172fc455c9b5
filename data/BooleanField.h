#pragma once
#include "data/Field.h"

// True or false, stored as 1 or 0. Shown as "True" and "False", the texts
// that do not change with the regional formats; set from any beginning of
// either, in any letter case ("t", "FALSE").
class TBooleanField : public TField {
public:
  explicit TBooleanField(TDataSet *dataSet) : TField(dataSet) {}
  TFieldKind kind() const override { return TFieldKind::Boolean; }
  std::string displayText() const override;
  bool isValidChar(char32_t) const override { return true; }
  void setText(const std::string &text) override;
  static constexpr const char *kTrueText = "True";
  static constexpr const char *kFalseText = "False";
};
