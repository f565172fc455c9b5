#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Small helpers for UTF-8 text: the data layer counts and compares texts by
// characters (code points), never by bytes. A byte that does not start a
// valid sequence counts as one character of its own, so nothing is split or lost.
namespace utf8 {

// The code point starting at text[pos], and pos moved past it.
char32_t decode(std::string_view text, std::size_t &pos);
void append(std::string &out, char32_t ch);
std::size_t length(std::string_view text);
// The first `count` characters of text.
std::string left(std::string_view text, std::size_t count);
// The text with every letter in lower case (Unicode mapping, Cyrillic included).
std::string toLower(std::string_view text);
bool equalIgnoringCase(std::string_view a, std::string_view b);

} // namespace utf8
