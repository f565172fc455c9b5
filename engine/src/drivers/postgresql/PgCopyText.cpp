/*
 * Builds lines of COPY text field by field and splits such lines back into fields, undoing the
 * escapes.
 */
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

bool pgCopyText::FieldReader::next(std::optional<std::string_view> &field) {
  if (done_)
    return false;
  const char *tab = static_cast<const char *>(std::memchr(at_, '\t', end_ - at_));
  const char *stop = tab ? tab : end_;
  const char *at = at_;
  // The last field is the one with no tab after it, so an empty line still gives one empty field,
  // and "a\t" gives "a" and then an empty one.
  done_ = !tab;
  at_ = tab ? tab + 1 : end_;
  // Tested before unescaping: a value that is itself \N arrives as \\N, three characters, and
  // stays text.
  if (stop - at == 2 && at[0] == '\\' && at[1] == 'N') {
    field.reset();
    return true;
  }
  if (!std::memchr(at, '\\', stop - at)) { // most fields: nothing escaped
    field.emplace(at, stop - at);
    return true;
  }
  // Reuses the room the previous escaped field's view points into, ending that view.
  unescaped_.clear();
  for (; at < stop; ++at) {
    if (*at != '\\' || at + 1 == stop) {
      unescaped_ += *at;
      continue;
    }
    switch (*++at) {
    case 'b': unescaped_ += '\b'; break;
    case 'f': unescaped_ += '\f'; break;
    case 'n': unescaped_ += '\n'; break;
    case 'r': unescaped_ += '\r'; break;
    case 't': unescaped_ += '\t'; break;
    case 'v': unescaped_ += '\v'; break;
    default: unescaped_ += *at; // the character itself: a backslash
    }
  }
  field.emplace(unescaped_);
  return true;
}
