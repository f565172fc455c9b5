#pragma once
#include <string>
#include <string_view>
#include <vector>

// Letter case by the Unicode character tables built into the program, so
// that ignoring case works the same whichever locales the machine has
// (the process locale may be "C", and C.UTF-8 may be missing).
namespace utf8 {

// The one spelling of c that its upper and lower case share: lower(upper(c)).
char32_t foldCase(char32_t ch);
// The text with every character folded (bad bytes stay as they are).
std::string foldCase(std::string_view text);
// The characters that equal ch when case is ignored, in ascending order.
std::vector<char32_t> caseVariants(char32_t ch);

bool equalIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

} // namespace utf8
