#pragma once
#include "dbengine.h"

#include <string>

// The field kind of a declared column type of the table file format
// ("VARCHAR(20)" is a String of 20, "DECIMAL(5,2)" a Decimal of 5 digits, 2
// of them decimals); DBE_KIND_UNKNOWN for a type of no kind, or none.
struct DeclaredType {
  dbe_kind kind = DBE_KIND_UNKNOWN;
  int size = 0;
  int precision = 0; // Decimal: 0 when not declared
  int scale = -1;    // Decimal: -1 when not declared
};
DeclaredType declaredType(const std::string &declaration);
