#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Arguments that do not make a command; the caller shows the usage line of
// the command they were meant for (every command's when none).
class UsageError : public std::runtime_error {
public:
  explicit UsageError(const std::string &what, std::string command = {})
      : std::runtime_error(what), command_(std::move(command)) {}
  const std::string &command() const { return command_; }

private:
  std::string command_;
};

struct IndexRequest {
  std::string name;
  std::string columns; // "Naim" or "Naim,Model"
};

// One run of the admin command, as its arguments ask for it.
struct AdminCommand {
  enum class Verb {
    Help,
    Version,
    Describe,
    Create,
    Import,
    Export,
    Alias,
    Init,
    Tables,
    Backup,
    Restore,
    Check,
    Copy,
    Adopt,
    Upgrade,
    Locks
  };
  // What alias does: show NAME, define NAME TARGET, --list, --remove NAME.
  enum class AliasAction { Show, Define, List, Remove };
  Verb verb = Verb::Help;
  std::string alias; // the database: an alias, or a directory
  std::string table;
  std::string columns;               // create
  std::vector<IndexRequest> indexes; // create
  std::optional<std::string> file;   // import (always), export (stdout without); "-": stdin, stdout
  char delimiter = 0;                // import, export: 0 for the default (import: detected, export: ',')
  char decimal = '.';                // import, export: the decimal separator of numbers
  bool localeNumbers = false;        // import: numbers and amounts as the user's regional formats write them
  enum class ImportMode { Append, Replace, Update } importMode = ImportMode::Append;
  std::string helpFor;                  // help: the command whose usage is asked for
  std::optional<std::string> directory; // alias: the target it defines; backup, restore: the copy's folder
  AliasAction aliasAction = AliasAction::Show;
  bool demo = false;               // init: fill new tables with the demonstration records
  std::string target;              // copy: the database the tables go to
  std::vector<std::string> tables; // copy: the tables, none for every one
  bool replace = false;            // copy: an existing table gets the copy's records
  bool quiet = false;              // any command: no progress, no summary, only what went wrong
};

// Reads the arguments after the program name; UsageError when they are wrong.
AdminCommand parseCommandLine(const std::vector<std::string> &args);

// The usage text, one command a line, and the line of one command ("" when
// there is no such command).
std::string usageText();
std::string usageLine(const std::string &command);
