/*
 * Turns a column list into column specs or index column names in three stages: the text is cut
 * into tokens, the tokens are grouped at the outer commas, and each group is read from left to
 * right. A part that fits no rule ends in bad(), so a caller gets a whole list or an exception.
 * Nothing is kept between calls.
 */
#include "TableDefinition.h"

#include "DeclaredType.h"
#include "EngineError.h"

#include <cctype>

namespace {
[[noreturn]] void bad(const std::string &what) { throw EngineError(DBE_ERR_BAD_DEFINITION, what); }

// Bytes from 0x80 up count as name characters, so a letter that UTF-8 spreads over several bytes
// stays in one token.
bool isNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Tokens: names and words, numbers, quoted texts, "(", ")", ",".
std::vector<std::string> tokens(const std::string &text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    if (std::isspace(c)) {
      ++i;
    } else if (c == '(' || c == ')' || c == ',') {
      out.emplace_back(1, static_cast<char>(c));
      ++i;
    } else if (c == '\'') {
      size_t end = i + 1;
      // Only a quote that no second quote follows closes the text; a doubled one is skipped as a
      // pair. In 'it''s' the quotes at 3 and 4 are passed over and the one at 6 ends the token,
      // which keeps all its quotes.
      for (;; ++end) {
        if (end >= text.size())
          bad("Unterminated text: " + text.substr(i));
        if (text[end] == '\'' && (end + 1 >= text.size() || text[end + 1] != '\''))
          break;
        if (text[end] == '\'')
          ++end;
      }
      out.push_back(text.substr(i, end + 1 - i));
      i = end + 1;
    } else if (isNameChar(c) || c == '-' || c == '+' || c == '.') {
      // A sign can only open a token, so "1-2" becomes "1" and "-2".
      size_t end = i + 1;
      while (end < text.size() && (isNameChar(text[end]) || text[end] == '.'))
        ++end;
      out.push_back(text.substr(i, end - i));
      i = end;
    } else {
      bad(std::string("Unexpected character: ") + static_cast<char>(c));
    }
  }
  return out;
}

std::string upper(std::string word) {
  for (auto &c : word)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// Takes an optional sign, digits and at most one dot, with at least one digit: "-.5" and "5."
// pass, "-", "." and "1e5" do not.
bool isNumber(const std::string &token) {
  size_t i = (token[0] == '-' || token[0] == '+') ? 1 : 0;
  bool digits = false, dot = false;
  for (; i < token.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(token[i])))
      digits = true;
    else if (token[i] == '.' && !dot)
      dot = true;
    else
      return false;
  }
  return digits;
}

// Splits the tokens at the commas outside parentheses.
std::vector<std::vector<std::string>> columnsOf(const std::vector<std::string> &all) {
  // Starting with one group means that an empty text, or a comma with nothing beside it, yields an
  // empty group, which both readers refuse.
  std::vector<std::vector<std::string>> columns(1);
  int depth = 0;
  for (const auto &token : all) {
    if (token == "(")
      ++depth;
    if (token == ")")
      --depth;
    if (token == "," && depth == 0)
      columns.emplace_back();
    else
      columns.back().push_back(token);
  }
  return columns;
}

// Reads one group with i as the cursor: the name, the type words, the type's numbers, then the
// clauses until no token is left.
ColumnSpec column(const std::vector<std::string> &t) {
  if (t.empty() || !isValidName(t[0]))
    bad("Column: " + (t.empty() ? std::string() : t[0]));
  // These names reach the row identity in the table file; a column would hide it.
  for (const char *reserved : {"ROWID", "_ROWID_", "OID"})
    if (upper(t[0]) == reserved)
      bad("Column: " + t[0] + " (the name is kept for the row identity)");
  ColumnSpec spec;
  spec.name = t[0];
  size_t i = 1;
  // The type: one or two words ("DOUBLE PRECISION"), then an optional (n).
  while (i < t.size() && isValidName(t[i]) && upper(t[i]) != "NOT" && upper(t[i]) != "PRIMARY" &&
         upper(t[i]) != "DEFAULT" && upper(t[i]) != "AUTOINCREMENT") {
    if (!spec.type.empty())
      spec.type += ' ';
    // Upper case and single spaces give declaredType one spelling, whatever the text used.
    spec.type += upper(t[i++]);
  }
  // (n) or (precision, scale)
  if (i < t.size() && t[i] == "(") {
    // The size is tested before the tokens are looked at, so a list cut short, such as "(10,",
    // reaches bad() and not past the end.
    if (i + 2 < t.size() && isNumber(t[i + 1]) && t[i + 2] == ")") {
      spec.type += "(" + t[i + 1] + ")";
      i += 3;
    } else if (i + 4 < t.size() && isNumber(t[i + 1]) && t[i + 2] == "," && isNumber(t[i + 3]) &&
               t[i + 4] == ")") {
      spec.type += "(" + t[i + 1] + "," + t[i + 3] + ")";
      i += 5;
    } else {
      bad("Column: " + spec.name);
    }
  }
  // The type is looked up only with its numbers attached: "varchar ( 20 )" arrives here as
  // "VARCHAR(20)".
  DeclaredType declared = declaredType(spec.type);
  if (declared.kind == DBE_KIND_UNKNOWN)
    bad("Type: " + spec.type);
  spec.kind = declared.kind;
  spec.size = declared.size;
  spec.precision = declared.precision;
  spec.scale = declared.scale;
  while (i < t.size()) {
    std::string word = upper(t[i]);
    if (word == "NOT" && i + 1 < t.size() && upper(t[i + 1]) == "NULL") {
      spec.notNull = true;
      i += 2;
    } else if (word == "PRIMARY" && i + 1 < t.size() && upper(t[i + 1]) == "KEY") {
      spec.primaryKey = true;
      i += 2;
    } else if (word == "AUTOINCREMENT" && spec.primaryKey && spec.type == "INTEGER") {
      // Accepted only after PRIMARY KEY and for a type spelled exactly INTEGER; "AUTOINCREMENT
      // PRIMARY KEY" is refused.
      spec.autoIncrement = true;
      ++i;
    } else if (word == "DEFAULT" && i + 1 < t.size() &&
               (isNumber(t[i + 1]) || t[i + 1][0] == '\'' || upper(t[i + 1]) == "NULL")) {
      // Kept as written, with sign or quotes, and limited to a single literal by the test above.
      spec.defaultValue = t[i + 1];
      i += 2;
    } else {
      bad("Column: " + spec.name + " " + t[i]);
    }
  }
  return spec;
}
} // namespace

bool isValidName(const std::string &name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  for (unsigned char c : name)
    if (!isNameChar(c))
      return false;
  return true;
}

std::vector<ColumnSpec> parseColumnDefinitions(const std::string &text) {
  std::vector<ColumnSpec> specs;
  for (const auto &definition : columnsOf(tokens(text)))
    specs.push_back(column(definition));
  int keys = 0;
  for (const auto &spec : specs)
    keys += spec.primaryKey ? 1 : 0;
  if (keys > 1)
    bad("More than one primary key column");
  return specs;
}

std::vector<std::string> parseColumnNames(const std::string &text) {
  std::vector<std::string> names;
  for (const auto &definition : columnsOf(tokens(text))) {
    // One name per group: "Naim DESC" gives two tokens and is refused.
    if (definition.size() != 1 || !isValidName(definition[0]))
      bad("Columns: " + text);
    names.push_back(definition[0]);
  }
  return names;
}
