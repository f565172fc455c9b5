// dbengine: the engine's admin command. It shows and defines aliases, shows
// and creates tables, and moves their records in and out as CSV files.
#include "tools/CommandLine.h"
#include "tools/Commands.h"

#include <exception>
#include <iostream>
#include <string_view>

namespace {

// Errors are one line on standard error, however many lines the engine's
// text has: each further line becomes a sentence of its own.
std::string oneLine(const std::string &text) {
  std::string line;
  for (char ch : text) {
    if (ch == '\r')
      continue;
    if (ch != '\n') {
      line.push_back(ch);
      continue;
    }
    if (!line.empty() && std::string_view(".:!?").find(line.back()) == std::string_view::npos)
      line.push_back('.');
    line.push_back(' ');
  }
  return line;
}

// The exit status of a command that ran to its end.
int run(const AdminCommand &command, ProgressLine &progress) {
  using Verb = AdminCommand::Verb;
  switch (command.verb) {
  case Verb::Help:
    std::cout << (command.helpFor.empty() ? usageText() : "usage: " + usageLine(command.helpFor) + "\n");
    break;
  case Verb::Version: std::cout << "dbengine (Sklad) " SKLAD_VERSION "\n"; break;
  case Verb::Describe: describeTable(command, std::cout); break;
  case Verb::Create: createTable(command, std::cout); break;
  case Verb::Import: importTable(command, progress); break;
  case Verb::Export: exportTable(command, std::cout, progress); break;
  case Verb::Alias: showOrDefineAlias(command, std::cout, std::cerr); break;
  case Verb::Init: initDatabase(command, std::cout, progress); break;
  case Verb::Tables: listTables(command, std::cout); break;
  case Verb::Backup: backupDatabase(command, std::cout, progress); break;
  case Verb::Restore: restoreDatabase(command, std::cout, progress); break;
  case Verb::Adopt: adoptTable(command, std::cout); break;
  case Verb::Upgrade: upgradeDatabase(command, std::cout); break;
  case Verb::Copy: copyTables(command, std::cout, progress); break;
  case Verb::Check: return checkDatabase(command, std::cout, progress) ? 0 : 1;
  case Verb::Locks: listLocks(command, std::cout, progress); break;
  }
  return 0;
}

} // namespace

// The process keeps the C locale (no setlocale): the field rules then read and
// write numbers with "." whatever the user's regional formats, so a CSV file
// means the same on every machine.
int main(int argc, char **argv) {
  AdminCommand command;
  try {
    command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError &e) {
    // One line: what is wrong, and how the command is written.
    std::cerr << "dbengine: " << e.what() << "; "
              << (e.command().empty() ? std::string("see dbengine --help")
                                      : "usage: " + usageLine(e.command()))
              << '\n';
    return 2;
  }
  ProgressLine progress = ProgressLine::forStandardError(command.quiet);
  try {
    return run(command, progress);
  } catch (const std::exception &e) {
    progress.note("dbengine: " + oneLine(e.what()));
    return 1;
  }
}
