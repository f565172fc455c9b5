/*
 * Maps engine column kinds to field kinds one for one; DBE_KIND_UNKNOWN and a kind with no case
 * here give TFieldKind::Unknown.
 */
#include "tools/ColumnKind.h"

TFieldKind fieldKindOf(dbe_kind kind) {
  switch (kind) {
  case DBE_KIND_STRING: return TFieldKind::String;
  case DBE_KIND_FIXEDCHAR: return TFieldKind::FixedChar;
  case DBE_KIND_SMALLINT: return TFieldKind::SmallInt;
  case DBE_KIND_INTEGER: return TFieldKind::Integer;
  case DBE_KIND_WORD: return TFieldKind::Word;
  case DBE_KIND_AUTOINC: return TFieldKind::AutoInc;
  case DBE_KIND_FLOAT: return TFieldKind::Float;
  case DBE_KIND_CURRENCY: return TFieldKind::Currency;
  case DBE_KIND_UNKNOWN: break;
  }
  return TFieldKind::Unknown;
}
