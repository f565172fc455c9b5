#pragma once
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
  int size = 0; // characters, for the text kinds
  std::string label;
};

// String and FixedChar: their size limits the text, and only they can be
// searched by prefix.
bool isTextKind(TFieldKind kind);
// SmallInt, Integer, Word, AutoInc.
bool isWholeNumberKind(TFieldKind kind);
// Float and Currency.
bool isFloatingKind(TFieldKind kind);

// The range a whole-number kind holds (SmallInt -32768 to 32767 ...).
struct TWholeRange {
  std::int64_t min, max;
};
TWholeRange wholeNumberRange(TFieldKind kind);

// The value a typed text gives: blank for the empty text; a text kind keeps
// at most `size` characters; a number kind reads the text by its rules (a
// floating-point one with the regional decimal separator). Throws
// EDatabaseError with the kind's message otherwise.
TValue parseFieldText(const TFieldRule &rule, const std::string &text);

// A given value stored into the kind: a text is read as typed text, a number
// is converted (a whole number checked against the range, a text kind takes
// its decimal text). Throws EDatabaseError as parseFieldText.
TValue convertFieldValue(const TFieldRule &rule, const TValue &value);

// Throws "Field '<label>' must have a value" for a blank value.
void requireFieldValue(const TFieldRule &rule, const TValue &value);
