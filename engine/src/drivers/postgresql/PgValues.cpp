// Values in the server's text forms, both ways.
#include "drivers/postgresql/PgValues.h"

#include "drivers/postgresql/PgTable.h"

#include <charconv>

namespace {
// Numbers travel in the server's text form, which no locale of this
// program may change: "1234.5" is never "1234,5".
std::string numberText(double number) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  return std::string(buffer, end);
}

// Bytes in the server's hex form of bytea, "\\x0aff", and back.
std::string byteaText(const std::string &bytes) {
  static const char *hex = "0123456789abcdef";
  std::string text = "\\x";
  for (unsigned char c : bytes) {
    text += hex[c >> 4];
    text += hex[c & 15];
  }
  return text;
}

void byteaBytes(std::string_view text, std::string &bytes) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 2; i + 1 < text.size(); i += 2)
    bytes += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
}

template <class Number> Number parsed(std::string_view text) {
  Number number{};
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

} // namespace

std::optional<std::string> pgTextOf(const Value &value, dbe_kind kind) {
  if (value.null)
    return std::nullopt;
  if (kind == DBE_KIND_BLOB)
    return byteaText(value.text);
  switch (carrierOf(kind)) {
  case Carrier::Integer: return std::to_string(value.integer);
  case Carrier::Number: return numberText(value.number);
  case Carrier::Text: break;
  }
  return value.text;
}

void pgSetValueOfText(Value &value, std::string_view text, dbe_kind kind) {
  value.null = false;
  value.integer = 0;
  value.number = 0;
  value.text.clear(); // its room stays for the next value
  if (kind == DBE_KIND_BOOLEAN) {
    value.integer = text == "t" ? 1 : 0;
    return;
  }
  if (kind == DBE_KIND_BLOB) {
    byteaBytes(text, value.text);
  } else if (carrierOf(kind) == Carrier::Integer) {
    value.integer = parsed<int64_t>(text);
    return;
  } else if (carrierOf(kind) == Carrier::Number) {
    value.number = parsed<double>(text);
    return;
  } else {
    // The server pads a fixed-length text with spaces; the engine's value is the text itself.
    if (kind == DBE_KIND_FIXEDCHAR)
      while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    value.text.assign(text);
  }
  value.null = value.text.empty(); // an empty text is blank
}

PgParameter PgTable::parameter(const Value &value, dbe_kind kind) const { return pgTextOf(value, kind); }

std::vector<PgParameter> PgTable::parameters(const OrderSegment &segment) const {
  std::vector<PgParameter> out;
  for (const auto &[value, kind] : segment.parameters)
    out.push_back(parameter(value, kind));
  return out;
}

Value pgValueOf(const PgResult &result, int row, int field, dbe_kind kind) {
  if (result.isNull(row, field))
    return Value::blank();
  Value value;
  pgSetValueOfText(value, result.text(row, field), kind);
  return value;
}
