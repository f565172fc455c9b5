#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The text format of a COPY stream: a line a record, its fields apart by
// tabs, NULL as \N, and a backslash before the characters that would end
// a field or a line.
namespace pgCopyText {
// Adds a field to a line being made: after a tab unless it is the first.
void appendField(std::string &line, const std::optional<std::string> &text, bool first);
// The fields of one line of the server's (without its newline); none for NULL.
void splitLine(const char *line, size_t size, std::vector<std::optional<std::string>> &fields);
} // namespace pgCopyText
