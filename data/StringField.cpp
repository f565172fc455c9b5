#include "data/StringField.h"

#include "data/FieldText.h"
#include "data/Utf8.h"

TStringField::TStringField(TDataSet *dataSet) : TField(dataSet) { setSize(kDefaultSize); }

std::string TStringField::displayText() const {
  const TValue &v = value();
  const auto *text = std::get_if<std::string>(&v);
  return text ? *text : std::string();
}

int TStringField::displayWidth() const {
  const int width = TField::displayWidth();
  return width > 0 ? width : kDefaultSize;
}

void TStringField::setText(const std::string &text) {
  const std::string kept = size() > 0 ? utf8::left(text, static_cast<std::size_t>(size())) : text;
  if (kept.empty())
    storeValue(std::monostate{});
  else
    storeValue(kept);
}

void TStringField::setValue(const TValue &value) {
  if (const auto *text = std::get_if<std::string>(&value)) return setText(*text);
  if (const auto *number = std::get_if<std::int64_t>(&value)) return setText(std::to_string(*number));
  if (const auto *number = std::get_if<double>(&value)) return setText(formatGeneralFloat(*number, "."));
  storeValue(std::monostate{});
}
