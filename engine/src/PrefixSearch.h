#pragma once
#include <functional>
#include <optional>
#include <string>

// An index seek: the smallest stored value at least a text, none when
// there is none.
using SmallestAtLeast = std::function<std::optional<std::string>(const std::string &text)>;

// Finds the smallest stored spelling of a prefix, letter case ignored, in a
// text column that leads an index, without reading the table: a depth-first
// search over the case variants of the prefix, one character at a time in
// ascending code-point order, each step one index seek for "some value
// starts with this", dead branches pruned. The first spelling found to full
// length is the one the first matching record in the index starts with.
// The last seek made is the one whose value starts with that spelling.
std::optional<std::string> smallestSpellingOfPrefix(const SmallestAtLeast &seek, const std::string &prefix);
