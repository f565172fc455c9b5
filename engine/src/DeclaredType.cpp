/*
 * Turns the declared type of a column into an engine kind, with a size for text and precision and
 * scale for decimals. The text is first normalised, then split at the parenthesis, and the bare
 * name is compared with the known spellings; an unknown name yields a default DeclaredType.
 */
#include "DeclaredType.h"

#include <cctype>
#include <cstdlib>

namespace {
std::string upperTrimmed(const std::string &text) {
  std::string out;
  // A space is kept only after a non-space character, so runs shrink to one and leading ones
  // vanish: "  double   precision" becomes "DOUBLE PRECISION".
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)) || (!out.empty() && out.back() != ' '))
      out += std::isspace(static_cast<unsigned char>(c)) ? ' ' : static_cast<char>(std::toupper(c));
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

bool isOneOf(const std::string &type, std::initializer_list<const char *> names) {
  for (const char *name : names)
    if (type == name)
      return true;
  return false;
}
} // namespace

DeclaredType declaredType(const std::string &declaration) {
  std::string type = upperTrimmed(declaration);
  int size = 0, second = -1;
  bool hasSize = false;
  if (auto open = type.find('('); open != std::string::npos) {
    // atoi stops at the first character that is no digit, so "DECIMAL(10, 2)" gives size 10 here
    // and 2 after the comma.
    size = std::atoi(type.c_str() + open + 1);
    // A zero or unreadable size counts as none: VARCHAR(0) gets 255.
    hasSize = size > 0;
    if (auto comma = type.find(',', open); comma != std::string::npos)
      second = std::atoi(type.c_str() + comma + 1);
    // Trimmed again because "VARCHAR (20)" leaves a space before the parenthesis, which would
    // defeat the exact comparisons below.
    type = upperTrimmed(type.substr(0, open));
  }
  if (isOneOf(type, {"VARCHAR", "TEXT", "NVARCHAR", "CHARACTER VARYING"}))
    return {DBE_KIND_STRING, hasSize ? size : 255};
  if (isOneOf(type, {"CHAR", "CHARACTER", "NCHAR"}))
    return {DBE_KIND_FIXEDCHAR, hasSize ? size : 1};
  if (type == "SMALLINT")
    return {DBE_KIND_SMALLINT};
  if (isOneOf(type, {"INTEGER", "INT"}))
    return {DBE_KIND_INTEGER};
  if (type == "WORD")
    return {DBE_KIND_WORD};
  if (isOneOf(type, {"BIGINT", "INT8", "TINYINT", "MEDIUMINT", "UNSIGNED BIG INT"}))
    return {DBE_KIND_LARGEINT};
  if (isOneOf(type, {"FLOAT", "REAL", "DOUBLE", "DOUBLE PRECISION"}))
    return {DBE_KIND_FLOAT};
  if (isOneOf(type, {"CURRENCY", "MONEY"}))
    return {DBE_KIND_CURRENCY};
  if (isOneOf(type, {"DECIMAL", "NUMERIC"})) {
    if (!hasSize)
      return {DBE_KIND_DECIMAL};
    // DECIMAL(10) has no comma, so second is still -1 and the scale becomes 0. DECIMAL(4,6) has
    // more scale than precision and is treated like an unknown type.
    int scale = second < 0 ? 0 : second;
    return scale <= size ? DeclaredType{DBE_KIND_DECIMAL, 0, size, scale} : DeclaredType{};
  }
  if (type == "DATE")
    return {DBE_KIND_DATE};
  if (type == "TIME")
    return {DBE_KIND_TIME};
  if (isOneOf(type, {"DATETIME", "TIMESTAMP"}))
    return {DBE_KIND_DATETIME};
  if (isOneOf(type, {"BOOLEAN", "BOOL"}))
    return {DBE_KIND_BOOLEAN};
  if (type == "BLOB")
    return {DBE_KIND_BLOB};
  return {};
}
