#pragma once
#include <optional>
#include <string>
#include <string_view>

// Exact decimal numbers as texts, for fixed-point fields: no binary floating
// point comes between what is typed, what is stored and what is shown.

// A decimal number as typed or stored: optional blanks, an optional sign,
// digits with at most one decimal separator, an optional exponent ("E" or
// "e", an optional sign, digits), optional blanks. The result is its plain
// form with "." and no exponent, without leading or trailing zeros that say
// nothing ("1234.5", "-0.25", "3"); empty when the text is no such number.
std::optional<std::string> parseDecimalText(std::string_view text, std::string_view decimalSeparator);

// A plain form rounded to `decimals` places, half away from zero, with
// exactly that many decimals: ("2.255", 2) -> "2.26", ("3", 2) -> "3.00".
std::string roundDecimal(const std::string &plain, int decimals);

// The digits of a plain form before the point (none for "0.5") and after it.
int wholeDigits(const std::string &plain);
int fractionDigits(const std::string &plain);
