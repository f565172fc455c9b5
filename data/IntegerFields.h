#pragma once
#include "data/Field.h"

#include <cstdint>

// A whole-number field of 32 signed bits: shows its value in decimal digits,
// accepts "+", "-" and digits while typing, and reads typed text as a
// decimal or hexadecimal number within its range (messages name the field
// by its display label). The narrower kinds differ only in their range.
class TIntegerField : public TField {
public:
  explicit TIntegerField(TDataSet *dataSet) : TIntegerField(dataSet, -2147483648LL, 2147483647LL) {}
  TFieldKind kind() const override { return TFieldKind::Integer; }
  std::string displayText() const override;
  bool isValidChar(char32_t ch) const override;
  void setText(const std::string &text) override;
  // A number is checked against the range; a text is read as typed text.
  void setValue(const TValue &value) override;
  std::int64_t minValue() const { return minValue_; }
  std::int64_t maxValue() const { return maxValue_; }

protected:
  TIntegerField(TDataSet *dataSet, std::int64_t minValue, std::int64_t maxValue);

private:
  void storeChecked(std::int64_t number);
  std::int64_t minValue_, maxValue_;
};

// Signed 16 bits: -32768 to 32767.
class TSmallintField : public TIntegerField {
public:
  explicit TSmallintField(TDataSet *dataSet) : TIntegerField(dataSet, -32768, 32767) {}
  TFieldKind kind() const override { return TFieldKind::SmallInt; }
};

// Unsigned 16 bits: 0 to 65535.
class TWordField : public TIntegerField {
public:
  explicit TWordField(TDataSet *dataSet) : TIntegerField(dataSet, 0, 65535) {}
  TFieldKind kind() const override { return TFieldKind::Word; }
};

// Signed 64 bits.
class TLargeintField : public TIntegerField {
public:
  explicit TLargeintField(TDataSet *dataSet) : TIntegerField(dataSet, INT64_MIN, INT64_MAX) {}
  TFieldKind kind() const override { return TFieldKind::LargeInt; }
};

// A 32-bit number the engine gives each new record; read-only.
class TAutoIncField : public TIntegerField {
public:
  explicit TAutoIncField(TDataSet *dataSet) : TIntegerField(dataSet) { setReadOnly(true); }
  TFieldKind kind() const override { return TFieldKind::AutoInc; }
};
