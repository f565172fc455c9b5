/*
 * Parses the text of a window definition, line by line, into a tree of nodes with their properties
 * and child blocks. Open blocks are kept on a stack: a header pushes a node, a property goes to
 * the node on top, and 'end' moves the top node into its parent or, for the outermost block, makes
 * it the root. The first character of a value decides whether it is read as text, set, number or
 * name. Malformed input throws EReadError with the line number, so no partial tree is returned.
 */
#include "ui/FormDefinition.h"

#include "ui/FormErrors.h"

#include <cctype>
#include <sstream>

namespace {
std::string trimmed(const std::string &s) {
  const auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos)
    return {};
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Dots count as name characters, so that Font.Name and Title.Caption pass as one name.
bool isName(const std::string &s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
    return false;
  for (char c : s)
    if (!isNameChar(c))
      return false;
  return true;
}

[[noreturn]] void fail(int line, const std::string &what) {
  throw EReadError("Line " + std::to_string(line) + ": " + what);
}

TFormValue parseText(const std::string &s, int line) {
  TFormValue value;
  value.kind = TFormValue::Kind::Text;
  // Starts after the opening quote. A doubled quote stands for one quote, so 'it''s' gives it's; a
  // single one ends the text.
  std::size_t i = 1;
  for (;;) {
    if (i >= s.size())
      fail(line, "unterminated text");
    if (s[i] == '\'') {
      if (i + 1 < s.size() && s[i + 1] == '\'') {
        value.text += '\'';
        i += 2;
        continue;
      }
      break;
    }
    value.text += s[i++];
  }
  if (i + 1 != s.size())
    fail(line, "text after the closing quote");
  return value;
}

TFormValue parseSet(const std::string &s, int line) {
  if (s.back() != ']')
    fail(line, "set without ']'");
  TFormValue value;
  value.kind = TFormValue::Kind::Set;
  std::stringstream members(s.substr(1, s.size() - 2));
  std::string member;
  while (std::getline(members, member, ',')) {
    member = trimmed(member);
    // Empty members are skipped: [] gives no names and [fsBold,] gives one.
    if (member.empty())
      continue;
    if (!isName(member))
      fail(line, "bad set member '" + member + "'");
    value.names.push_back(member);
  }
  return value;
}

TFormValue parseValue(const std::string &s, int line) {
  if (s.empty())
    fail(line, "missing value");
  if (s[0] == '\'')
    return parseText(s, line);
  if (s[0] == '[')
    return parseSet(s, line);
  if (s[0] == '-' || std::isdigit(static_cast<unsigned char>(s[0]))) {
    TFormValue value;
    value.kind = TFormValue::Kind::Integer;
    std::size_t used = 0;
    try {
      value.integer = std::stoll(s, &used);
    } catch (const std::exception &) {
      fail(line, "bad number '" + s + "'");
    }
    // stoll stops at the first character that is not a digit: 12px gives 12 with used at 2 of 4
    // characters, and is refused here.
    if (used != s.size())
      fail(line, "bad number '" + s + "'");
    return value;
  }
  if (!isName(s))
    fail(line, "bad value '" + s + "'");
  TFormValue value;
  value.kind = TFormValue::Kind::Name;
  value.text = s;
  return value;
}

// "object Name: TClass" or "item List"
TFormNode parseHeader(const std::string &s, int line) {
  TFormNode node;
  node.line = line;
  if (s.rfind("item ", 0) == 0) {
    node.isItem = true;
    node.name = trimmed(s.substr(5));
    if (!isName(node.name))
      fail(line, "bad list name");
    return node;
  }
  const auto colon = s.find(':');
  if (colon == std::string::npos)
    fail(line, "expected 'object Name: TClass'");
  // 7 is the length of "object ", which the caller has matched, so the colon cannot come before
  // that position.
  node.name = trimmed(s.substr(7, colon - 7));
  node.className = trimmed(s.substr(colon + 1));
  if (!isName(node.name) || !isName(node.className))
    fail(line, "bad component name or class");
  return node;
}
} // namespace

TFormNode parseFormDefinition(const std::string &text) {
  std::vector<TFormNode> open;
  TFormNode root;
  bool haveRoot = false;
  std::stringstream lines(text);
  std::string raw;
  int line = 0;
  while (std::getline(lines, raw)) {
    ++line;
    const std::string s = trimmed(raw);
    if (s.empty() || s[0] == '#')
      continue;
    if (s.rfind("object ", 0) == 0 || s.rfind("item ", 0) == 0) {
      if (open.empty() && haveRoot)
        fail(line, "text after the last 'end'");
      open.push_back(parseHeader(s, line));
      if (open.size() == 1 && open.back().isItem)
        fail(line, "an item outside a component");
      continue;
    }
    if (s == "end") {
      if (open.empty())
        fail(line, "'end' without a block");
      // Moved out before the pop, after which open.back() is the parent that receives it.
      TFormNode done = std::move(open.back());
      open.pop_back();
      if (open.empty()) {
        root = std::move(done);
        haveRoot = true;
      } else {
        open.back().children.push_back(std::move(done));
      }
      continue;
    }
    // Split at the first '=', so a later one stays in the value: Caption = 'a=b' gives the text
    // a=b.
    const auto equals = s.find('=');
    if (equals == std::string::npos || open.empty())
      fail(line, "expected 'Property = value'");
    TFormProperty property;
    property.name = trimmed(s.substr(0, equals));
    if (!isName(property.name))
      fail(line, "bad property name");
    property.value = parseValue(trimmed(s.substr(equals + 1)), line);
    property.line = line;
    open.back().properties.push_back(std::move(property));
  }
  // Here line is the number of the last line read, as the missing 'end' has no line of its own.
  if (!open.empty())
    fail(line, "missing 'end'");
  if (!haveRoot)
    fail(line, "no component");
  return root;
}
