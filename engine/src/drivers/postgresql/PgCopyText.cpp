#include "drivers/postgresql/PgCopyText.h"

#include <cstring>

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
  for (const char *at = line;; ++at) {
    const char *tab = static_cast<const char *>(std::memchr(at, '\t', end - at));
    const char *stop = tab ? tab : end;
    if (stop - at == 2 && at[0] == '\\' && at[1] == 'N') {
      fields.emplace_back(std::nullopt);
    } else if (!std::memchr(at, '\\', stop - at)) {
      fields.emplace_back(std::string(at, stop)); // most fields: nothing escaped
    } else {
      std::string field;
      for (; at < stop; ++at) {
        if (*at != '\\' || at + 1 == stop) {
          field += *at;
          continue;
        }
        switch (*++at) {
        case 'b': field += '\b'; break;
        case 'f': field += '\f'; break;
        case 'n': field += '\n'; break;
        case 'r': field += '\r'; break;
        case 't': field += '\t'; break;
        case 'v': field += '\v'; break;
        default: field += *at; // the character itself: a backslash
        }
      }
      fields.emplace_back(std::move(field));
    }
    if (!tab)
      return;
    at = tab;
  }
}
