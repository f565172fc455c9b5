#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text format of a COPY stream: a line a record, its fields apart by
// tabs, NULL as \N, and a backslash before the characters that would end
// a field or a line.
namespace pgCopyText {
// Adds a field to a line being made: after a tab unless it is the first.
void appendField(std::string &line, const std::optional<std::string> &text, bool first);

// The fields of one line of the server's (without its newline), one after
// another, unescaped; most point into the line itself, one with escapes
// into the reader's own room, until the next field is read.
class FieldReader {
public:
  FieldReader(const char *line, size_t size) : at_(line), end_(line + size) {}
  // The next field, none for NULL; false after the last.
  bool next(std::optional<std::string_view> &field);

private:
  const char *at_;
  const char *end_;
  bool done_ = false;
  std::string unescaped_;
};
} // namespace pgCopyText
