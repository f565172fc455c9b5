#pragma once
#include "data/Field.h"
#include "dbengine.h"

#include <string>

// How fields meet table columns: the field a data set without persistent
// fields makes for a column, and which column kinds a field can be bound to.

// The field kind of an engine column kind.
TFieldKind columnFieldKind(dbe_kind kind);
// A new field of the data set for a column of that kind; nullptr for a kind no field shows.
TField *createColumnField(TDataSet *dataSet, TFieldKind columnKind);
// Text fields take any text column, whole numbers any whole-number column of
// at most 32 bits, money and floating point either floating-point column.
bool fitsColumn(TFieldKind fieldKind, TFieldKind columnKind);
// Field names are matched ignoring letter case.
bool sameFieldName(const std::string &a, const std::string &b);
