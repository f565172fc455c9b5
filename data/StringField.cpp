/*
 * Setting text runs it through parseFieldText under the field's rule before storing; showing it
 * returns the stored string, or empty text when the value holds none.
 */
#include "data/StringField.h"

#include "data/FieldRules.h"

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

void TStringField::setText(const std::string &text) { storeValue(parseFieldText(rule(), text)); }
