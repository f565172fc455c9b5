#pragma once
#include "data/Field.h"
#include "dbengine.h"

#include <string>

// How fields meet table columns: the field a data set without persistent
// fields makes for a column, and which column kinds a field can be bound to.

// The field kind of an engine column kind.
TFieldKind columnFieldKind(dbe_kind kind);
// A new field of the data set for a column of that kind (fixed point: with
// its precision and scale). A column of a type of no kind here (Unknown) is
// a text field without a size limit that shows the stored value as text.
TField *createColumnField(TDataSet *dataSet, TFieldKind columnKind, int precision = 0, int scale = -1);
// Text fields take any text column, whole numbers any whole-number column of
// at most 32 bits, money and floating point either floating-point column; a
// field of another kind takes a column of its own kind.
bool fitsColumn(TFieldKind fieldKind, TFieldKind columnKind);
// Field names are matched ignoring letter case.
bool sameFieldName(const std::string &a, const std::string &b);
