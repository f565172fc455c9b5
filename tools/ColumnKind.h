#pragma once
#include "data/Field.h"
#include "dbengine.h"

// The field kind that shows an engine column of that kind.
TFieldKind fieldKindOf(dbe_kind kind);
