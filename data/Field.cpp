/*
 * Gives fields their defaults and passes their values to and from the data set. A field holds no
 * value itself: value() asks the data set, and every write ends in storeValue(). setValue() first
 * converts by rule(), so a refused value throws before anything is stored.
 */
#include "data/Field.h"

#include "data/DataSet.h"
#include "data/FieldRules.h"

const char *fieldKindName(TFieldKind kind) {
  switch (kind) {
  case TFieldKind::String: return "String";
  case TFieldKind::FixedChar: return "FixedChar";
  case TFieldKind::SmallInt: return "SmallInt";
  case TFieldKind::Integer: return "Integer";
  case TFieldKind::Word: return "Word";
  case TFieldKind::AutoInc: return "AutoInc";
  case TFieldKind::Float: return "Float";
  case TFieldKind::Currency: return "Currency";
  case TFieldKind::LargeInt: return "LargeInt";
  case TFieldKind::BCD: return "BCD";
  case TFieldKind::Date: return "Date";
  case TFieldKind::Time: return "Time";
  case TFieldKind::DateTime: return "DateTime";
  case TFieldKind::Boolean: return "Boolean";
  case TFieldKind::Blob: return "Blob";
  case TFieldKind::Unknown: break;
  }
  return "Unknown";
}

namespace {

bool isNumberKind(TFieldKind kind) {
  switch (kind) {
  case TFieldKind::SmallInt:
  case TFieldKind::Integer:
  case TFieldKind::Word:
  case TFieldKind::AutoInc:
  case TFieldKind::Float:
  case TFieldKind::Currency:
  case TFieldKind::LargeInt:
  case TFieldKind::BCD: return true;
  default: return false;
  }
}

} // namespace

// Registration happens while only the base part exists, so registerField must not call kind() or
// another pure virtual method here.
TField::TField(TDataSet *dataSet) : dataSet_(dataSet) {
  if (dataSet_)
    dataSet_->registerField(this);
}

TField::~TField() {
  if (dataSet_)
    dataSet_->unregisterField(this);
}

// Zero or less means no width was set.
int TField::displayWidth() const {
  if (displayWidth_ > 0)
    return displayWidth_;
  return isTextKind(kind()) ? size_ : 10;
}

TAlignment TField::alignment() const {
  // A flag is needed because Left is both the initial value and a valid choice.
  if (hasAlignment_)
    return alignment_;
  return isNumberKind(kind()) ? TAlignment::Right : TAlignment::Left;
}

// Searched anew on each call, so it follows a changed field order; -1 when there is no data set or
// it does not list the field.
int TField::index() const {
  if (!dataSet_)
    return -1;
  for (int i = 0; i < dataSet_->fieldCount(); ++i)
    if (dataSet_->field(i) == this)
      return i;
  return -1;
}

const TValue &TField::value() const {
  // The result is a reference, so the blank must outlive the call.
  static const TValue blank;
  return dataSet_ ? dataSet_->fieldValue(*this) : blank;
}

bool TField::isNull() const { return isBlank(value()); }

void TField::clear() { storeValue(std::monostate{}); }

void TField::setValue(const TValue &value) { storeValue(convertFieldValue(rule(), value)); }

// Fills kind, size and label only; a kind with a declared precision or scale has to override this
// to pass them on.
TFieldRule TField::rule() const { return {kind(), size_, displayLabel()}; }

// Requires a data set, whereas value() does without one.
void TField::storeValue(TValue value) { dataSet_->setFieldValue(*this, std::move(value)); }
