#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text: the one validation and the one decoder every layer uses. Texts
// are counted, cut and compared by characters (code points), never by bytes.
//
// Bad bytes: a byte that does not begin a well-formed sequence (a stray
// continuation byte, a lead byte without its continuation bytes, an overlong
// form, an encoded surrogate, a code point beyond U+10FFFF) decodes on its
// own to U+DC00 + the byte, that is U+DC80..U+DCFF. Well-formed text never
// yields those code points, so a bad byte is never mistaken for a letter,
// counts as one character, and append() writes it back unchanged: nothing is
// split or lost.
namespace utf8 {

// Well-formed UTF-8: no overlong forms, surrogates or code points beyond U+10FFFF.
bool isValid(std::string_view text);

// The code point starting at text[pos], and pos moved past it.
char32_t decode(std::string_view text, std::size_t &pos);
std::u32string decodeAll(std::string_view text);
// Writes the code point (a bad byte's stand-in as that byte).
void append(std::string &out, char32_t ch);
std::string encode(std::u32string_view text);

std::size_t length(std::string_view text);
// The first `count` characters of text.
std::string left(std::string_view text, std::size_t count);

} // namespace utf8
