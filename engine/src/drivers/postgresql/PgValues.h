#pragma once
#include "Value.h"

#include <optional>
#include <string>
#include <string_view>

class PgResult;

// A value in the server's text form for a column's kind, as a statement's
// parameter and a COPY stream carry it (none: NULL), and a value the server
// gave as text back in the engine's form, set into a value whose room for
// text is used again. Numbers are in the C form, which no locale of this
// program may change; bytes in bytea's hex form.
std::optional<std::string> pgTextOf(const Value &value, dbe_kind kind);
void pgSetValueOfText(Value &value, std::string_view text, dbe_kind kind);
// A value of a result in the engine's form for a column's kind.
Value pgValueOf(const PgResult &result, int row, int field, dbe_kind kind);
