#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The conversions between field values and the texts the user meets, free of
// any data set so that each rule stands on its own.

// A whole number as typed: leading blanks, then an optional sign and decimal
// digits, or without a sign "$", "x", "X", "0x" or "0X" and hexadecimal
// digits, and nothing after the last digit. Empty when the text is not such
// a number or the number does not fit in `bits` signed bits (at most 64).
std::optional<std::int64_t> parseIntegerText(std::string_view text, int bits = 32);

// A decimal number as typed: optional blanks, an optional sign, digits with
// at most one decimal separator, an optional exponent, optional blanks.
// Empty when the text is not such a number or the number is too large.
std::optional<double> parseFloatText(std::string_view text, std::string_view decimalSeparator);

// The shortest general form with up to `precision` significant digits:
// "1234,5", "0,001", "1E20", "1,5E-7".
std::string formatGeneralFloat(double value, std::string_view decimalSeparator, int precision = 15);

// The magnitude of value in fixed-point form with `decimals` places and "."
// as separator, keeping at most 15 significant digits ("1234.50", "7.00").
std::string fixedDigits(double value, int decimals);
// Fixed-point form with sign and the given separator: "1234,50", "-7,00".
std::string formatFixedFloat(double value, int decimals, std::string_view decimalSeparator);

// Bytes as the text "\x" followed by two lower-case hexadecimal digits a byte
// ("\x00ff"), a form that other programs and database servers read too.
std::string hexText(std::string_view bytes);
// The bytes of such a text (digits in either case); empty when it is not one.
std::optional<std::string> parseHexText(std::string_view text);
