#pragma once
#include "data/Field.h"

#include <cstdint>

// A whole-number field of 32 signed bits: shows its value in decimal digits,
// accepts "+", "-" and digits while typing, and reads typed text as a
// decimal or hexadecimal number within its range (FieldRules.h). The
// narrower kinds differ only in their range.
class TIntegerField : public TField {
public:
  explicit TIntegerField(TDataSet *dataSet) : TField(dataSet) {}
  TFieldKind kind() const override { return TFieldKind::Integer; }
  std::string displayText() const override;
  bool isValidChar(char32_t ch) const override;
  void setText(const std::string &text) override;
  std::int64_t minValue() const;
  std::int64_t maxValue() const;
};

// Signed 16 bits: -32768 to 32767.
class TSmallintField : public TIntegerField {
public:
  using TIntegerField::TIntegerField;
  TFieldKind kind() const override { return TFieldKind::SmallInt; }
};

// Unsigned 16 bits: 0 to 65535.
class TWordField : public TIntegerField {
public:
  using TIntegerField::TIntegerField;
  TFieldKind kind() const override { return TFieldKind::Word; }
};

// Signed 64 bits.
class TLargeintField : public TIntegerField {
public:
  using TIntegerField::TIntegerField;
  TFieldKind kind() const override { return TFieldKind::LargeInt; }
};

// A 32-bit number the engine gives each new record; read-only.
class TAutoIncField : public TIntegerField {
public:
  explicit TAutoIncField(TDataSet *dataSet) : TIntegerField(dataSet) { setReadOnly(true); }
  TFieldKind kind() const override { return TFieldKind::AutoInc; }
};
