/*
 * Wraps a name in double quotes and doubles the quotes inside it, so a"b becomes "a""b".
 */
#include "sql/Identifier.h"

std::string quoteIdentifier(const std::string &name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"')
      out += '"';
    out += c;
  }
  return out + "\"";
}
