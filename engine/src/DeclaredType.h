#pragma once
#include "dbengine.h"

#include <string>

// The field kind and size of a declared column type of the table file
// format ("VARCHAR(20)" is a String of 20); DBE_KIND_UNKNOWN for others.
struct DeclaredType {
  dbe_kind kind = DBE_KIND_UNKNOWN;
  int size = 0;
};
DeclaredType declaredType(const std::string &declaration);
