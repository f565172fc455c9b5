#pragma once
#include "data/Field.h"

// A text field: shows and edits its text unchanged, accepts every character,
// and keeps at most Size characters of what is set (the rest is dropped;
// Size 0: no limit, for a column of a type that gives none). The empty text
// is stored blank.
class TStringField : public TField {
public:
  explicit TStringField(TDataSet *dataSet);
  TFieldKind kind() const override { return TFieldKind::String; }
  std::string displayText() const override;
  bool isValidChar(char32_t) const override { return true; }
  int displayWidth() const override;
  void setText(const std::string &text) override;
  static constexpr int kDefaultSize = 20;
};

// A text column of fixed width: the same rules as a text field.
class TFixedCharField : public TStringField {
public:
  using TStringField::TStringField;
  TFieldKind kind() const override { return TFieldKind::FixedChar; }
};
