#include "DeclaredType.h"

#include <cctype>
#include <cstdlib>

namespace {
std::string upperTrimmed(const std::string &text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)) || (!out.empty() && out.back() != ' '))
      out += std::isspace(static_cast<unsigned char>(c)) ? ' ' : static_cast<char>(std::toupper(c));
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}
} // namespace

DeclaredType declaredType(const std::string &declaration) {
  std::string type = upperTrimmed(declaration);
  int size = 0;
  bool hasSize = false;
  if (auto open = type.find('('); open != std::string::npos) {
    size = std::atoi(type.c_str() + open + 1);
    hasSize = size > 0;
    type = upperTrimmed(type.substr(0, open));
  }
  if (type == "VARCHAR" || type == "TEXT" || type == "NVARCHAR" || type == "CHARACTER VARYING")
    return {DBE_KIND_STRING, hasSize ? size : 255};
  if (type == "CHAR" || type == "CHARACTER" || type == "NCHAR")
    return {DBE_KIND_FIXEDCHAR, hasSize ? size : 1};
  if (type == "SMALLINT")
    return {DBE_KIND_SMALLINT, 0};
  if (type == "INTEGER" || type == "INT")
    return {DBE_KIND_INTEGER, 0};
  if (type == "WORD")
    return {DBE_KIND_WORD, 0};
  if (type == "FLOAT" || type == "REAL" || type == "DOUBLE" || type == "DOUBLE PRECISION")
    return {DBE_KIND_FLOAT, 0};
  if (type == "CURRENCY" || type == "MONEY")
    return {DBE_KIND_CURRENCY, 0};
  return {};
}
