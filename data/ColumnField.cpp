#include "data/ColumnField.h"

#include "data/FloatFields.h"
#include "data/IntegerFields.h"
#include "data/StringField.h"
#include "text/CaseFold.h"

namespace {

enum class KindFamily { Text, Whole, Floating, None };

KindFamily family(TFieldKind kind) {
  switch (kind) {
  case TFieldKind::String:
  case TFieldKind::FixedChar:
    return KindFamily::Text;
  case TFieldKind::SmallInt:
  case TFieldKind::Integer:
  case TFieldKind::Word:
  case TFieldKind::AutoInc:
    return KindFamily::Whole;
  case TFieldKind::Float:
  case TFieldKind::Currency:
    return KindFamily::Floating;
  case TFieldKind::Unknown:
    break;
  }
  return KindFamily::None;
}

} // namespace

TFieldKind columnFieldKind(dbe_kind kind) {
  switch (kind) {
  case DBE_KIND_STRING:
    return TFieldKind::String;
  case DBE_KIND_FIXEDCHAR:
    return TFieldKind::FixedChar;
  case DBE_KIND_SMALLINT:
    return TFieldKind::SmallInt;
  case DBE_KIND_INTEGER:
    return TFieldKind::Integer;
  case DBE_KIND_WORD:
    return TFieldKind::Word;
  case DBE_KIND_AUTOINC:
    return TFieldKind::AutoInc;
  case DBE_KIND_FLOAT:
    return TFieldKind::Float;
  case DBE_KIND_CURRENCY:
    return TFieldKind::Currency;
  case DBE_KIND_UNKNOWN:
    break;
  }
  return TFieldKind::Unknown;
}

TField *createColumnField(TDataSet *dataSet, TFieldKind columnKind) {
  switch (columnKind) {
  case TFieldKind::String:
    return new TStringField(dataSet);
  case TFieldKind::FixedChar:
    return new TFixedCharField(dataSet);
  case TFieldKind::SmallInt:
    return new TSmallintField(dataSet);
  case TFieldKind::Integer:
    return new TIntegerField(dataSet);
  case TFieldKind::Word:
    return new TWordField(dataSet);
  case TFieldKind::AutoInc:
    return new TAutoIncField(dataSet);
  case TFieldKind::Float:
    return new TFloatField(dataSet);
  case TFieldKind::Currency:
    return new TCurrencyField(dataSet);
  case TFieldKind::Unknown:
    break;
  }
  return nullptr;
}

bool fitsColumn(TFieldKind fieldKind, TFieldKind columnKind) {
  const KindFamily fieldFamily = family(fieldKind);
  return fieldFamily != KindFamily::None && fieldFamily == family(columnKind);
}

bool sameFieldName(const std::string &a, const std::string &b) { return utf8::equalIgnoringCase(a, b); }
