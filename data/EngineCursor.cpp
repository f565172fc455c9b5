/*
 * Wraps the engine's C calls on a cursor, and translates single values between the engine's struct
 * and TValue. Each call goes through the default session's function table, and check() turns a bad
 * result code into an exception, so a list is returned whole or not at all. Reading goes through
 * fieldValueOf, storing through engineValueOf.
 */
#include "data/EngineCursor.h"

#include "data/FieldRules.h"
#include "data/Session.h"

EngineRecord newEngineRecord(dbe_cursor *cursor) {
  const dbe_api &api = Session().api();
  EngineRecord record;
  Session().check(api.record_new(cursor, record.receive(api)));
  return record;
}

std::vector<dbe_column_info> engineColumns(const dbe_cursor *cursor) {
  const dbe_api &api = Session().api();
  std::vector<dbe_column_info> columns;
  const int count = api.cursor_column_count(cursor);
  for (int i = 0; i < count; ++i) {
    dbe_column_info info{};
    Session().check(api.cursor_column(cursor, i, &info));
    // A null name becomes "", so callers may build a std::string from it.
    if (!info.name)
      info.name = "";
    columns.push_back(info);
  }
  return columns;
}

std::vector<dbe_index_info> engineIndexes(const dbe_cursor *cursor) {
  const dbe_api &api = Session().api();
  std::vector<dbe_index_info> indexes;
  const int count = api.cursor_index_count(cursor);
  for (int i = 0; i < count; ++i) {
    dbe_index_info info{};
    Session().check(api.cursor_index(cursor, i, &info));
    if (!info.name)
      info.name = "";
    indexes.push_back(info);
  }
  return indexes;
}

TValue fieldValueOf(const dbe_value &value, TFieldKind kind) {
  if (value.is_null)
    return std::monostate{};
  switch (valueAlternative(kind)) {
  case TValueAlternative::Text: break;
  case TValueAlternative::Floating: return value.number;
  case TValueAlternative::Whole: return value.integer;
  }
  // The length comes from the engine, so a zero byte inside a blob does not end the value; a null
  // text reads as "".
  return std::string(value.text ? value.text : "", value.text ? value.length : 0);
}

// The text is borrowed, so value must outlive the use of the result.
dbe_value engineValueOf(const TValue &value) {
  dbe_value out{};
  out.is_null = isBlank(value) ? 1 : 0;
  if (const auto *text = std::get_if<std::string>(&value)) {
    out.text = text->c_str();
    out.length = text->size();
  } else if (const auto *whole = std::get_if<std::int64_t>(&value)) {
    out.integer = *whole;
    out.number = static_cast<double>(*whole);
  } else if (const auto *number = std::get_if<double>(&value)) {
    out.number = *number; // only floating-point columns take these (an amount may exceed 64 bits)
  }
  return out;
}
