#pragma once
#include "tools/EngineTable.h"

#include <string>

// The CSV text of a column value. Numbers are written in the shortest form
// that reads back as the same value, with "." for decimals, whatever the
// user's regional formats; a truth value is True or False, a day or time
// its ISO 8601 text, bytes their hexadecimal text ("\x00ff"); a blank value
// is the empty text.
std::string columnText(const dbe_column_info &column, const dbe_value &value);
