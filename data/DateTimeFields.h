#pragma once
#include "data/DateTimeText.h"
#include "data/Field.h"

// A day, a time of day, or both. The value is the stored ISO 8601 text
// ("2024-03-05", "13:45:00", "2024-03-05 13:45:00"), so other programs read
// what is written. Shown, edited and typed in the regional short date and
// long time formats; a typed ISO 8601 text is taken too, in every locale (a
// file of records means the same everywhere). The edit text has the year in
// full whatever the picture. A stored text that is no such day or time is
// shown as stored.
class TDateTimeField : public TField {
public:
  explicit TDateTimeField(TDataSet *dataSet) : TDateTimeField(dataSet, TDateTimePart::DateTime) {}
  TFieldKind kind() const override { return TFieldKind::DateTime; }
  std::string displayText() const override;
  std::string editText() const override;
  bool isValidChar(char32_t ch) const override;
  void setText(const std::string &text) override;
  int displayWidth() const override;

protected:
  TDateTimeField(TDataSet *dataSet, TDateTimePart part) : TField(dataSet), part_(part) {}

private:
  TDateTimePart part_;
};

class TDateField : public TDateTimeField {
public:
  explicit TDateField(TDataSet *dataSet) : TDateTimeField(dataSet, TDateTimePart::Date) {}
  TFieldKind kind() const override { return TFieldKind::Date; }
};

class TTimeField : public TDateTimeField {
public:
  explicit TTimeField(TDataSet *dataSet) : TDateTimeField(dataSet, TDateTimePart::Time) {}
  TFieldKind kind() const override { return TFieldKind::Time; }
};
