#pragma once
#include <string>
#include <vector>

// Letter case of UTF-8 text by the full Unicode case mapping, independent
// of the process locale (which may be "C" and fold nothing but ASCII).

// The code points of UTF-8 text; an invalid byte stands for itself.
std::u32string decodeUtf8(const std::string &text);
std::string encodeUtf8(char32_t c);

// The characters that equal c when case is ignored, in ascending order.
std::vector<char32_t> caseVariants(char32_t c);
char32_t foldCase(char32_t c);
bool startsWithIgnoringCase(const std::string &text, const std::string &prefix);
