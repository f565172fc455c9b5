#pragma once
#include "Driver.h"

#include <optional>
#include <string>

// Finds the smallest stored spelling of a prefix, letter case ignored, in a
// text column that leads an index, without reading the table: a depth-first
// search over the case variants of the prefix, one character at a time in
// ascending code-point order, each step one index seek for "some value
// starts with this", dead branches pruned. The first spelling found to full
// length is the one the first matching record in the index starts with.
std::optional<std::string> smallestSpellingOfPrefix(TableDriver &table, int column,
                                                    const std::string &prefix);
