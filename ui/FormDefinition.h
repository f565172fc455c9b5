#pragma once
#include <string>
#include <vector>

// The text of a window definition, read into a tree. The text lists
// components in order, each block nested in the one that holds it:
//
//   object Form1: TForm1          a component: name and class
//     Caption = 'Form1'           a property: a whole number, a 'text' (''
//     Font.Style = [fsBold]       for a quote), a name (True, a component,
//     object Table2: TTable       a method) or a set of names in [ ]
//       object Table2Naim: TStringField ... end
//     end
//     item Columns ... end        an entry of the holder's list Columns
//   end
//
// Lines starting with '#' are comments.
struct TFormValue {
  enum class Kind { Integer, Text, Name, Set };
  Kind kind = Kind::Name;
  long long integer = 0;
  std::string text;               // the text or the name
  std::vector<std::string> names; // a set's members
};

struct TFormProperty {
  std::string name;
  TFormValue value;
  int line = 0;
};

struct TFormNode {
  bool isItem = false;   // "item <list>" rather than "object <name>: <class>"
  std::string name;      // component name, or the list's name for an item
  std::string className; // empty for an item
  std::vector<TFormProperty> properties;
  std::vector<TFormNode> children;
  int line = 0;
};

// Reads a definition; EReadError names the line of a syntax error.
TFormNode parseFormDefinition(const std::string &text);
