#include "tools/CommandLine.h"

namespace {

void expectCount(const std::vector<std::string> &args, size_t least, size_t most) {
  if (args.size() < least + 1)
    throw UsageError(args[0] + ": missing arguments");
  if (args.size() > most + 1)
    throw UsageError(args[0] + ": too many arguments");
}

IndexRequest parseIndex(const std::string &text) {
  auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
    throw UsageError("--index wants NAME=COLUMN[,COLUMN...], not '" + text + "'");
  return {text.substr(0, equals), text.substr(equals + 1)};
}

AdminCommand parseCreate(const std::vector<std::string> &args) {
  AdminCommand command;
  command.verb = AdminCommand::Verb::Create;
  std::vector<std::string> positional{args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (arg == "--index") {
      if (i + 1 == args.size())
        throw UsageError("--index wants NAME=COLUMN[,COLUMN...]");
      command.indexes.push_back(parseIndex(args[++i]));
    } else if (arg.rfind("--index=", 0) == 0) {
      command.indexes.push_back(parseIndex(arg.substr(8)));
    } else if (arg.rfind("--", 0) == 0) {
      throw UsageError("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  expectCount(positional, 3, 3);
  command.alias = positional[1];
  command.table = positional[2];
  command.columns = positional[3];
  return command;
}

AdminCommand parseAlias(const std::vector<std::string> &args) {
  AdminCommand command;
  command.verb = AdminCommand::Verb::Alias;
  using Action = AdminCommand::AliasAction;
  if (args.size() > 1 && args[1] == "--list") {
    expectCount(args, 1, 1);
    command.aliasAction = Action::List;
    return command;
  }
  if (args.size() > 1 && args[1] == "--remove") {
    expectCount(args, 2, 2);
    command.aliasAction = Action::Remove;
    command.alias = args[2];
    return command;
  }
  expectCount(args, 1, 2);
  if (args[1].rfind("--", 0) == 0)
    throw UsageError("unknown option " + args[1]);
  command.alias = args[1];
  if (args.size() == 3) {
    command.aliasAction = Action::Define;
    command.directory = args[2];
  }
  return command;
}

AdminCommand parseInit(const std::vector<std::string> &args) {
  AdminCommand command;
  command.verb = AdminCommand::Verb::Init;
  std::vector<std::string> positional{args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--demo")
      command.demo = true;
    else if (args[i].rfind("--", 0) == 0)
      throw UsageError("unknown option " + args[i]);
    else
      positional.push_back(args[i]);
  }
  expectCount(positional, 1, 1);
  command.alias = positional[1];
  return command;
}

} // namespace

AdminCommand parseCommandLine(const std::vector<std::string> &args) {
  if (args.empty())
    throw UsageError("no command given");
  const std::string &verb = args[0];
  if (verb == "create")
    return parseCreate(args);
  if (verb == "alias")
    return parseAlias(args);
  if (verb == "init")
    return parseInit(args);
  AdminCommand command;
  if (verb == "help" || verb == "--help" || verb == "-h")
    return command;
  // The other commands take positional arguments only: the least and most of them.
  struct Shape {
    const char *name;
    AdminCommand::Verb verb;
    size_t least, most;
  };
  static const Shape shapes[] = {{"describe", AdminCommand::Verb::Describe, 2, 2},
                                 {"import", AdminCommand::Verb::Import, 3, 3},
                                 {"export", AdminCommand::Verb::Export, 2, 3}};
  const Shape *shape = nullptr;
  for (const Shape &s : shapes)
    if (verb == s.name)
      shape = &s;
  if (!shape)
    throw UsageError("unknown command '" + verb + "'");
  expectCount(args, shape->least, shape->most);
  command.verb = shape->verb;
  command.alias = args[1];
  command.table = args[2];
  if (args.size() == 4)
    command.file = args[3];
  return command;
}

const char *usageText() {
  return "usage: dbengine describe ALIAS TABLE\n"
         "       dbengine create ALIAS TABLE \"COLUMN DEFINITIONS\" [--index NAME=COLUMN[,COLUMN...]]...\n"
         "       dbengine import ALIAS TABLE FILE.csv\n"
         "       dbengine export ALIAS TABLE [FILE.csv]\n"
         "       dbengine alias NAME [DIRECTORY|URI]\n"
         "       dbengine alias --list\n"
         "       dbengine alias --remove NAME\n"
         "       dbengine init NAME [--demo]\n"
         "ALIAS names a database of the engine's aliases, or is a directory when it holds '/' or ':'.\n"
         "CSV files are UTF-8 with a header row of column names; numbers use '.' for decimals.\n"
         "alias with a DIRECTORY defines NAME in the user's aliases file; without, it shows where NAME points.\n"
         "init defines NAME for the user's own database folder when it is not defined and makes the program's\n"
         "tables there when they are absent (with --demo, filled with the demonstration records).\n";
}
