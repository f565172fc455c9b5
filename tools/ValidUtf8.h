#pragma once
#include <string_view>

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code
// points beyond U+10FFFF): the tables hold UTF-8 only.
bool isValidUtf8(std::string_view text);
