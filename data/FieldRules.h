#pragma once
#include "data/DateTimeText.h"
#include "data/Field.h"
#include "data/Value.h"

#include <cstdint>
#include <string>

// The rules of a field kind, free of any data set: what a typed text or a
// given value becomes in a field of kind K and size S, and the messages that
// refuse it. The fields (TField::setText, setValue) and the admin command's
// import both use them, so a value is accepted or refused alike everywhere.

// The column a rule applies to; label names it in the messages.
struct TFieldRule {
  TFieldKind kind = TFieldKind::Unknown;
  int size = 0; // characters, for the text kinds; 0: no limit
  std::string label;
  int precision = 0; // BCD: digits in all, 0 when not declared
  int scale = -1;    // BCD: digits after the point, -1 when not declared
};

// String and FixedChar: their size limits the text, and only they can be
// searched by prefix.
bool isTextKind(TFieldKind kind);
// SmallInt, Integer, Word, AutoInc, LargeInt.
bool isWholeNumberKind(TFieldKind kind);
// Float and Currency.
bool isFloatingKind(TFieldKind kind);
// The kinds whose values may have decimals, written with a decimal
// separator: Float, Currency and BCD.
bool hasDecimals(TFieldKind kind);

// The range a whole-number kind holds (SmallInt -32768 to 32767 ...).
struct TWholeRange {
  std::int64_t min, max;
};
TWholeRange wholeNumberRange(TFieldKind kind);

// Which alternative of TValue holds the values of a kind: whole numbers and
// truth values (1, 0) a whole number, Float and Currency a floating-point
// number, every other kind a text (a fixed-point number its exact decimal
// text "1234.5", days and times their ISO 8601 text, bytes the bytes).
enum class TValueAlternative { Text, Whole, Floating };
TValueAlternative valueAlternative(TFieldKind kind);

// The regional picture days, times or both are shown and typed in:
// "dd.mm.yyyy", "hh:nn:ss", "dd.mm.yyyy hh:nn:ss".
std::string dateTimePicture(TDateTimePart part);

// The value a typed text gives: blank for the empty text; a text kind keeps
// at most `size` characters; a number kind reads the text by its rules (a
// floating-point or fixed-point one with the regional decimal separator);
// days and times are read in the regional short formats or in ISO 8601; a
// truth value from any beginning of "True" or "False"; bytes from their
// hexadecimal text "\x00ff". A column of no kind here (Unknown) keeps the
// text as it is. Throws EDatabaseError with the kind's message otherwise.
TValue parseFieldText(const TFieldRule &rule, const std::string &text);

// A given value stored into the kind: a text is read as typed text, a number
// is converted (a whole number checked against the range, a text kind takes
// its decimal text). Throws EDatabaseError as parseFieldText.
TValue convertFieldValue(const TFieldRule &rule, const TValue &value);

// Throws "Field '<label>' must have a value" for a blank value.
void requireFieldValue(const TFieldRule &rule, const TValue &value);
