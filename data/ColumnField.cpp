/*
 * Maps engine column kinds to field kinds, creates the matching field object, and decides whether
 * an existing field may be bound to a column. A data set without fields of its own goes from
 * column kind to createColumnField, while one with declared fields has each checked by fitsColumn.
 * Both paths match names through sameFieldName.
 */
#include "data/ColumnField.h"

#include "data/BCDField.h"
#include "data/BlobField.h"
#include "data/BooleanField.h"
#include "data/DateTimeFields.h"
#include "data/FloatFields.h"
#include "data/IntegerFields.h"
#include "data/StringField.h"
#include "text/CaseFold.h"

namespace {

// Kinds within one family can stand in for each other when a field is bound. None is not a family
// of its own: kinds in it must match exactly.
enum class KindFamily { Text, Whole, Floating, None };

KindFamily family(TFieldKind kind) {
  switch (kind) {
  case TFieldKind::String:
  case TFieldKind::FixedChar: return KindFamily::Text;
  case TFieldKind::SmallInt:
  case TFieldKind::Integer:
  case TFieldKind::Word:
  case TFieldKind::AutoInc: return KindFamily::Whole;
  case TFieldKind::Float:
  case TFieldKind::Currency: return KindFamily::Floating;
  default: break;
  }
  return KindFamily::None;
}

} // namespace

// A kind not listed here ends as Unknown just like DBE_KIND_UNKNOWN, and createColumnField then
// makes a text field for it.
TFieldKind columnFieldKind(dbe_kind kind) {
  switch (kind) {
  case DBE_KIND_STRING: return TFieldKind::String;
  case DBE_KIND_FIXEDCHAR: return TFieldKind::FixedChar;
  case DBE_KIND_SMALLINT: return TFieldKind::SmallInt;
  case DBE_KIND_INTEGER: return TFieldKind::Integer;
  case DBE_KIND_WORD: return TFieldKind::Word;
  case DBE_KIND_AUTOINC: return TFieldKind::AutoInc;
  case DBE_KIND_FLOAT: return TFieldKind::Float;
  case DBE_KIND_CURRENCY: return TFieldKind::Currency;
  case DBE_KIND_LARGEINT: return TFieldKind::LargeInt;
  case DBE_KIND_DECIMAL: return TFieldKind::BCD;
  case DBE_KIND_DATE: return TFieldKind::Date;
  case DBE_KIND_TIME: return TFieldKind::Time;
  case DBE_KIND_DATETIME: return TFieldKind::DateTime;
  case DBE_KIND_BOOLEAN: return TFieldKind::Boolean;
  case DBE_KIND_BLOB: return TFieldKind::Blob;
  case DBE_KIND_UNKNOWN: break;
  }
  return TFieldKind::Unknown;
}

// Precision and scale matter only for BCD. The null at the end is reached only by a value outside
// the listed kinds, and makeDefaultFields skips such a column.
TField *createColumnField(TDataSet *dataSet, TFieldKind columnKind, int precision, int scale) {
  switch (columnKind) {
  case TFieldKind::String:
  case TFieldKind::Unknown: return new TStringField(dataSet);
  case TFieldKind::FixedChar: return new TFixedCharField(dataSet);
  case TFieldKind::SmallInt: return new TSmallintField(dataSet);
  case TFieldKind::Integer: return new TIntegerField(dataSet);
  case TFieldKind::Word: return new TWordField(dataSet);
  case TFieldKind::AutoInc: return new TAutoIncField(dataSet);
  case TFieldKind::Float: return new TFloatField(dataSet);
  case TFieldKind::Currency: return new TCurrencyField(dataSet);
  case TFieldKind::LargeInt: return new TLargeintField(dataSet);
  case TFieldKind::BCD: {
    auto *field = new TBCDField(dataSet);
    field->setPrecision(precision);
    field->setScale(scale);
    return field;
  }
  case TFieldKind::Date: return new TDateField(dataSet);
  case TFieldKind::Time: return new TTimeField(dataSet);
  case TFieldKind::DateTime: return new TDateTimeField(dataSet);
  case TFieldKind::Boolean: return new TBooleanField(dataSet);
  case TFieldKind::Blob: return new TBlobField(dataSet);
  }
  return nullptr;
}

// A SmallInt field fits a Word column, since both are Whole, but a LargeInt field fits only
// LargeInt. A String field does not fit an Unknown column, although createColumnField pairs the
// two, so bindFields must skip this check for default fields.
bool fitsColumn(TFieldKind fieldKind, TFieldKind columnKind) {
  const KindFamily fieldFamily = family(fieldKind);
  if (fieldFamily == KindFamily::None)
    return fieldKind == columnKind && fieldKind != TFieldKind::Unknown;
  return fieldFamily == family(columnKind);
}

bool sameFieldName(const std::string &a, const std::string &b) { return utf8::equalIgnoringCase(a, b); }
