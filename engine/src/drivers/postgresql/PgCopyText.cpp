#include "drivers/postgresql/PgCopyText.h"

void pgCopyText::appendField(std::string &line, const std::optional<std::string> &text, bool first) {
  if (!first)
    line += '\t';
  if (!text) {
    line += "\\N";
    return;
  }
  for (char c : *text) {
    switch (c) {
    case '\\': line += "\\\\"; break;
    case '\t': line += "\\t"; break;
    case '\n': line += "\\n"; break;
    case '\r': line += "\\r"; break;
    default: line += c;
    }
  }
}

void pgCopyText::splitLine(const char *line, size_t size, std::vector<std::optional<std::string>> &fields) {
  fields.clear();
  const char *end = line + size;
  const char *at = line;
  while (true) {
    const char *start = at;
    std::string field;
    bool escaped = false;
    for (; at < end && *at != '\t'; ++at) {
      if (*at != '\\' || at + 1 == end) {
        field += *at;
        continue;
      }
      escaped = true;
      switch (*++at) {
      case 'b': field += '\b'; break;
      case 'f': field += '\f'; break;
      case 'n': field += '\n'; break;
      case 'r': field += '\r'; break;
      case 't': field += '\t'; break;
      case 'v': field += '\v'; break;
      default: field += *at; // the character itself: a backslash, or \N's N
      }
    }
    if (escaped && at - start == 2 && start[1] == 'N')
      fields.emplace_back(std::nullopt);
    else
      fields.emplace_back(std::move(field));
    if (at == end)
      return;
    ++at; // the tab
  }
}
