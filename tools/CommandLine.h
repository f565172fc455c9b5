#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Arguments that do not make a command; the caller shows the usage text.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct IndexRequest {
  std::string name;
  std::string columns; // "Naim" or "Naim,Model"
};

// One run of the admin command, as its arguments ask for it.
struct AdminCommand {
  enum class Verb { Help, Describe, Create, Import, Export, Alias, Init };
  // What alias does: show NAME, define NAME TARGET, --list, --remove NAME.
  enum class AliasAction { Show, Define, List, Remove };
  Verb verb = Verb::Help;
  std::string alias; // the database: an alias, or a directory
  std::string table;
  std::string columns;               // create
  std::vector<IndexRequest> indexes; // create
  std::optional<std::string> file;   // import (always), export (stdout without)
  std::optional<std::string> directory; // alias: the target it defines
  AliasAction aliasAction = AliasAction::Show;
  bool demo = false; // init: fill new tables with the demonstration records
};

// Reads the arguments after the program name; UsageError when they are wrong.
AdminCommand parseCommandLine(const std::vector<std::string> &args);

// The usage text, one command a line.
const char *usageText();
