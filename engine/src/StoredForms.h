#pragma once
#include <string>

// The texts the engine takes for the kinds it carries as text (see
// dbe_value): a decimal number "-12.50" that fits precision digits with
// scale of them decimals (precision 0: any), and the ISO 8601 forms of a day
// "2024-03-05", a time "13:45:00" and both "2024-03-05 13:45:00".
bool isDecimalText(const std::string &text, int precision, int scale);
bool isIsoDate(const std::string &text);
bool isIsoTime(const std::string &text);
bool isIsoDateTime(const std::string &text);
