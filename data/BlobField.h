#pragma once
#include "data/Field.h"

// Bytes of any length. Nothing of them can be shown in a line or typed, so
// a value is shown as the placeholder "(BLOB)" and the field is read-only
// to the controls. Text sets it only in the hexadecimal form of records
// moved in and out as files ("\x00ff").
class TBlobField : public TField {
public:
  explicit TBlobField(TDataSet *dataSet) : TField(dataSet) { setReadOnly(true); }
  TFieldKind kind() const override { return TFieldKind::Blob; }
  std::string displayText() const override;
  bool isValidChar(char32_t) const override { return false; }
  void setText(const std::string &text) override;
  static constexpr const char *kPlaceholder = "(BLOB)";
};
