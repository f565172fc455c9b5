/*
 * Turns the arguments after the program name into one AdminCommand and holds the usage texts.
 * parseCommandLine takes out --quiet, then parseCommand picks a parser by the first word; the verb
 * stays at index 0 throughout, so positions count from 1. Nothing is run here and no alias, table
 * or file is looked up: only the shape of the arguments is judged. What does not fit leaves as a
 * UsageError, which names the command when one was recognised.
 */
#include "tools/CommandLine.h"

#include <algorithm>

namespace {

struct CommandUsage {
  const char *name;
  const char *line;
};

// Serves as the help text and as the list of known commands: parseCommand refuses a verb without
// an entry here. A new command needs both an entry and a branch in parseCommand, or it would be
// read as describe, the last case there. The order here is the order usageText prints.
const CommandUsage kUsage[] = {
    {"init", "dbengine init NAME [--demo]"},
    {"alias", "dbengine alias NAME [DIRECTORY|URI] | --list | --remove NAME"},
    {"tables", "dbengine tables ALIAS"},
    {"describe", "dbengine describe ALIAS TABLE"},
    {"create", "dbengine create ALIAS TABLE \"COLUMN DEFINITIONS\" [--index NAME=COLUMN[,COLUMN...]]..."},
    {"import",
     "dbengine import [--delimiter ,|;|tab] [--decimal ,|--locale] [--replace|--update] ALIAS TABLE "
     "FILE.csv|-"},
    {"export", "dbengine export [--delimiter ,|;|tab] [--decimal ,] ALIAS TABLE [FILE.csv|-]"},
    {"backup", "dbengine backup ALIAS DIRECTORY"},
    {"restore", "dbengine restore DIRECTORY ALIAS"},
    {"check", "dbengine check ALIAS"},
    {"locks", "dbengine locks ALIAS"},
    {"adopt", "dbengine adopt ALIAS TABLE"},
    {"upgrade", "dbengine upgrade ALIAS"},
    {"copy", "dbengine copy FROM_ALIAS TO_ALIAS [TABLE...] [--replace]"},
};

// least and most count the arguments after the verb, hence the + 1: with 1 and 2, a list of two or
// three elements passes. args must hold at least the verb, which the errors name.
void expectCount(const std::vector<std::string> &args, size_t least, size_t most) {
  if (args.size() < least + 1)
    throw UsageError("missing arguments", args[0]);
  if (args.size() > most + 1)
    throw UsageError("too many arguments", args[0]);
}

char delimiterOption(const std::string &verb, const std::string &text) {
  if (text == "," || text == ";")
    return text[0];
  // Accepts the word, a real tab character, and a backslash followed by t, as a shell passes it on
  // when it does not expand it.
  if (text == "tab" || text == "\t" || text == "\\t")
    return '\t';
  throw UsageError("--delimiter is ',', ';' or tab, not '" + text + "'", verb);
}

// import and export: options anywhere, then ALIAS TABLE [FILE].
AdminCommand parseTransfer(const std::vector<std::string> &args, AdminCommand::Verb verb) {
  AdminCommand command;
  command.verb = verb;
  const bool import = verb == AdminCommand::Verb::Import;
  // The verb is kept in front so that expectCount and the indexes below work as they do on the
  // full argument list.
  std::vector<std::string> positional{args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // Takes the argument after the option and moves the loop's own i past it, so the value is not
    // read again as an option or a position. An option that comes last has no value and is
    // refused.
    auto value = [&]() -> const std::string & {
      if (i + 1 == args.size())
        throw UsageError(arg + " wants a value", args[0]);
      return args[++i];
    };
    if (arg == "--delimiter") {
      command.delimiter = delimiterOption(args[0], value());
    } else if (arg == "--decimal") {
      const std::string &mark = value();
      if (mark != "," && mark != ".")
        throw UsageError("--decimal is ',' or '.', not '" + mark + "'", args[0]);
      command.decimal = mark[0];
    } else if (import && arg == "--locale") {
      command.localeNumbers = true;
    } else if (import && (arg == "--replace" || arg == "--update")) {
      auto mode = arg == "--replace" ? AdminCommand::ImportMode::Replace : AdminCommand::ImportMode::Update;
      // Append stands for no mode chosen yet. Repeating the same option is harmless; only the
      // other one after it is refused.
      if (command.importMode != AdminCommand::ImportMode::Append && command.importMode != mode)
        throw UsageError("--replace and --update exclude each other", args[0]);
      command.importMode = mode;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is one character long and so does not get here: it is kept as the FILE that
      // means standard input or output. The options that only import takes end here for export.
      throw UsageError("unknown option " + arg, args[0]);
    } else {
      positional.push_back(arg);
    }
  }
  // import needs ALIAS, TABLE and FILE; export may leave FILE out, and command.file then stays
  // unset.
  expectCount(positional, import ? 3 : 2, 3);
  command.alias = positional[1];
  command.table = positional[2];
  if (positional.size() == 4)
    command.file = positional[3];
  // Compared after the loop, so the order of the options does not matter. An unset delimiter is 0
  // and equals neither mark; --delimiter , with --decimal , is refused.
  if (command.delimiter == command.decimal)
    throw UsageError("the delimiter and the decimal separator must differ", args[0]);
  // "--decimal ." sets what is already the default, so it cannot be told from no option and passes
  // beside --locale.
  if (command.localeNumbers && command.decimal != '.')
    throw UsageError("--locale and --decimal exclude each other", args[0]);
  return command;
}

// Splits at the first "=": "ByModel=Naim,Model" gives the name ByModel and the columns
// "Naim,Model", left as one text. A missing "=", an empty name and an empty column list are
// refused.
IndexRequest parseIndex(const std::string &text) {
  auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
    throw UsageError("--index wants NAME=COLUMN[,COLUMN...], not '" + text + "'", "create");
  return {text.substr(0, equals), text.substr(equals + 1)};
}

// Options may stand anywhere among the three positions. The column definitions must arrive as one
// argument, quoted in the shell, or they count as too many.
AdminCommand parseCreate(const std::vector<std::string> &args) {
  AdminCommand command;
  command.verb = AdminCommand::Verb::Create;
  std::vector<std::string> positional{args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (arg == "--index") {
      if (i + 1 == args.size())
        throw UsageError("--index wants NAME=COLUMN[,COLUMN...]", "create");
      // Each --index adds one request, kept in the order given; the increment steps over its
      // value.
      command.indexes.push_back(parseIndex(args[++i]));
    } else if (arg.rfind("--index=", 0) == 0) {
      // 8 is the length of "--index=", so the rest is the NAME=COLUMN text.
      command.indexes.push_back(parseIndex(arg.substr(8)));
    } else if (arg.rfind("--", 0) == 0) {
      throw UsageError("unknown option " + arg, args[0]);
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

// --list and --remove are looked for right after the verb and each fixes the number of arguments;
// otherwise the count of arguments decides between showing and defining.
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
    throw UsageError("unknown option " + args[1], args[0]);
  command.alias = args[1];
  // A second argument makes it a definition; with the name alone the action stays at its default,
  // Show.
  if (args.size() == 3) {
    command.aliasAction = Action::Define;
    command.directory = args[2];
  }
  return command;
}

// --demo may stand before or after the name, and exactly one name must remain once it is taken
// out.
AdminCommand parseInit(const std::vector<std::string> &args) {
  AdminCommand command;
  command.verb = AdminCommand::Verb::Init;
  std::vector<std::string> positional{args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--demo")
      command.demo = true;
    else if (args[i].rfind("--", 0) == 0)
      throw UsageError("unknown option " + args[i], args[0]);
    else
      positional.push_back(args[i]);
  }
  expectCount(positional, 1, 1);
  command.alias = positional[1];
  return command;
}

AdminCommand parseCopy(const std::vector<std::string> &args) {
  AdminCommand command;
  command.verb = AdminCommand::Verb::Copy;
  std::vector<std::string> positional{args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--replace")
      command.replace = true;
    else if (args[i].rfind("--", 0) == 0)
      throw UsageError("unknown option " + args[i], args[0]);
    else
      positional.push_back(args[i]);
  }
  // Only the lower bound matters: a list can never exceed its own size plus one, so any number of
  // table names passes.
  expectCount(positional, 2, positional.size());
  command.alias = positional[1];
  command.target = positional[2];
  // What follows the verb and the two databases, in the order given. With no names the list stays
  // empty, which copyTables takes as every table.
  command.tables.assign(positional.begin() + 3, positional.end());
  return command;
}

// The arguments without the options every command takes.
AdminCommand parseCommand(const std::vector<std::string> &args) {
  if (args.empty())
    throw UsageError("no command given");
  const std::string &verb = args[0];
  AdminCommand command;
  // A fresh AdminCommand already has the verb Help and an empty helpFor, which asks for the usage
  // of all commands.
  if (verb == "help" || verb == "--help" || verb == "-h")
    return command;
  if (verb == "--version") {
    command.verb = AdminCommand::Verb::Version;
    return command;
  }
  // From here on the verb is one of kUsage, which the branches below rely on.
  if (usageLine(verb).empty())
    throw UsageError("unknown command '" + verb + "'");
  // Every command answers --help with its own usage.
  if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
    // The verb stays Help. This comes before the parsers count or check anything, so "copy --help"
    // answers with its usage instead of failing for missing arguments.
    command.helpFor = verb;
    return command;
  }
  if (verb == "create")
    return parseCreate(args);
  if (verb == "alias")
    return parseAlias(args);
  if (verb == "init")
    return parseInit(args);
  if (verb == "copy")
    return parseCopy(args);
  if (verb == "import")
    return parseTransfer(args, AdminCommand::Verb::Import);
  if (verb == "export")
    return parseTransfer(args, AdminCommand::Verb::Export);
  using Verb = AdminCommand::Verb;
  if (verb == "tables" || verb == "check" || verb == "upgrade" || verb == "locks") {
    expectCount(args, 1, 1);
    command.verb = verb == "tables"    ? Verb::Tables
                   : verb == "check"   ? Verb::Check
                   : verb == "upgrade" ? Verb::Upgrade
                                       : Verb::Locks;
    command.alias = args[1];
    return command;
  }
  // The verbs still left are backup, restore, describe and adopt, and each takes exactly two
  // arguments.
  expectCount(args, 2, 2);
  if (verb == "backup" || verb == "restore") {
    const bool backup = verb == "backup";
    command.verb = backup ? Verb::Backup : Verb::Restore;
    // The two commands name their sides in opposite order, source first: "backup ALIAS DIRECTORY"
    // but "restore DIRECTORY ALIAS". Both end up in the same two fields.
    command.alias = args[backup ? 1 : 2];
    command.directory = args[backup ? 2 : 1];
    return command;
  }
  // Only adopt and describe reach this line, so whatever is not adopt is describe.
  command.verb = verb == "adopt" ? Verb::Adopt : Verb::Describe;
  command.alias = args[1];
  command.table = args[2];
  return command;
}

} // namespace

AdminCommand parseCommandLine(const std::vector<std::string> &args) {
  // --quiet, before the command or among its arguments.
  std::vector<std::string> rest;
  // Taken out before parsing, so no parser has to know the option and it does not count as an
  // argument.
  for (const std::string &arg : args)
    if (arg != "--quiet")
      rest.push_back(arg);
  AdminCommand command = parseCommand(rest);
  // The lists differ in size exactly when a --quiet was dropped. It is set last because the
  // parsers build their own AdminCommand.
  command.quiet = rest.size() != args.size();
  return command;
}

// The name must match exactly, case included. The empty result doubles as parseCommand's test for
// an unknown command.
std::string usageLine(const std::string &command) {
  for (const CommandUsage &usage : kUsage)
    if (command == usage.name)
      return usage.line;
  return {};
}

// The first line starts with "usage: " and the others with seven spaces, the same width, so the
// commands line up.
std::string usageText() {
  std::string text;
  for (const CommandUsage &usage : kUsage)
    text += std::string(text.empty() ? "usage: " : "       ") + usage.line + "\n";
  return text +
         "       dbengine --version\n"
         "import, export, copy, backup, restore and check show their progress on standard error when it\n"
         "is a terminal, and end with a summary line there (an export to standard output only on a\n"
         "terminal); --quiet, with any command, shows neither: only what went wrong.\n"
         "ALIAS names a database of the engine's aliases, or is itself a target when it holds '/' or ':':\n"
         "a directory of table files, or a server database's URI "
         "(postgresql://[user@]host[:port]/database).\n"
         "CSV files are UTF-8 with a header row of column names; numbers use '.' for decimals unless\n"
         "--decimal says ',' (or, importing, --locale: as the user's regional formats write numbers and\n"
         "money, \"9 990,00 ₽\" under ru_RU). import detects the delimiter from the header row unless "
         "--delimiter names it;\n"
         "--replace puts the file's records in place of the table's, --update changes the records whose\n"
         "key the file gives and adds the others. FILE '-' is standard input or output.\n"
         "alias with a DIRECTORY defines NAME in the user's aliases file; without, it shows where NAME "
         "points.\n"
         "backup copies every table of ALIAS into DIRECTORY, consistent while programs use them; restore\n"
         "copies them back; check tests every table and exits with 1 when one is damaged.\n"
         "locks lists the records of a server database that programs hold for editing now, a line each:\n"
         "table, key, the holder's session (program@workstation), since when at least, its server process.\n"
         "copy makes the tables of FROM_ALIAS (every one, or those named) in TO_ALIAS, of the same or\n"
         "another storage, with their indexes and records, each table in one transaction; a table that\n"
         "exists there is refused unless --replace puts the copy's records in place of its records.\n"
         "adopt gives a server table another program made what the engine needs to write it (a record\n"
         "identity column and the counting of its changes); without, the engine opens it read-only.\n"
         "upgrade brings the engine's own objects in a server database (its change counting) made by an\n"
         "earlier version up to date, in one transaction; run it as the role that owns the tables.\n"
         "init defines NAME for the user's own database folder when it is not defined and makes the "
         "program's\n"
         "tables there when they are absent (with --demo, filled with the demonstration records).\n";
}
