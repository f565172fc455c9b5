/*
 * Feeds argument lists to parseCommandLine and checks the AdminCommand that comes back, without
 * running a command or touching a database. The accepted forms are grouped by kind of command:
 * single tables, transfer options, whole databases, aliases and table creation. The last test
 * holds the refused forms, each of which must end in a UsageError.
 */
#include "tools/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Verb = AdminCommand::Verb;

TEST(CommandLine, ReadsEachCommand) {
  auto describe = parseCommandLine({"describe", "FIRMA", "NAIM.db"});
  EXPECT_EQ(describe.verb, Verb::Describe);
  EXPECT_EQ(describe.alias, "FIRMA");
  EXPECT_EQ(describe.table, "NAIM.db");

  auto import = parseCommandLine({"import", "FIRMA", "NALICH.DB", "stock.csv"});
  EXPECT_EQ(import.verb, Verb::Import);
  EXPECT_EQ(import.file, "stock.csv");

  // The file is optional for export and has no value when left out; import without a file is
  // refused, as the last test shows.
  EXPECT_FALSE(parseCommandLine({"export", "FIRMA", "NALICH.DB"}).file.has_value());
  EXPECT_EQ(parseCommandLine({"export", "FIRMA", "NALICH.DB", "out.csv"}).file, "out.csv");

  auto alias = parseCommandLine({"alias", "FIRMA", "/data/firma"});
  EXPECT_EQ(alias.verb, Verb::Alias);
  EXPECT_EQ(alias.alias, "FIRMA");
  EXPECT_EQ(alias.directory, "/data/firma");
  // Without a second argument the directory has no value, which is how showing an alias differs
  // from defining one.
  EXPECT_FALSE(parseCommandLine({"alias", "FIRMA"}).directory.has_value());

  EXPECT_EQ(parseCommandLine({"--help"}).verb, Verb::Help);
}

TEST(CommandLine, ReadsTheTransferOptionsAnywhere) {
  using Mode = AdminCommand::ImportMode;
  // Options may stand between the plain arguments. Once ";" and "," are taken as option values,
  // what remains fills alias, table and file in order: FIRMA, T.db and "-". The single dash counts
  // as a file, not as an option.
  auto import =
      parseCommandLine({"import", "--delimiter", ";", "FIRMA", "--decimal", ",", "T.db", "--replace", "-"});
  EXPECT_EQ(import.delimiter, ';');
  EXPECT_EQ(import.decimal, ',');
  EXPECT_EQ(import.importMode, Mode::Replace);
  EXPECT_EQ(import.alias, "FIRMA");
  EXPECT_EQ(import.table, "T.db");
  EXPECT_EQ(import.file, "-");
  EXPECT_EQ(parseCommandLine({"import", "A", "T", "f", "--update"}).importMode, Mode::Update);
  EXPECT_EQ(parseCommandLine({"import", "A", "T", "f"}).delimiter, 0); // detected from the header
  // The word tab stands for the tab character.
  EXPECT_EQ(parseCommandLine({"export", "--delimiter", "tab", "A", "T"}).delimiter, '\t');
  EXPECT_EQ(parseCommandLine({"export", "A", "T"}).decimal, '.');
  // --locale takes no value. If it swallowed the A, only two plain arguments would remain and the
  // import would be refused.
  EXPECT_TRUE(parseCommandLine({"import", "--locale", "A", "T", "f"}).localeNumbers);

  // --help wins over the missing table and file, and the command before it is kept so that its own
  // usage can be shown.
  auto help = parseCommandLine({"import", "A", "--help"});
  EXPECT_EQ(help.verb, Verb::Help);
  EXPECT_EQ(help.helpFor, "import");
  EXPECT_EQ(parseCommandLine({"--version"}).verb, Verb::Version);
}

TEST(CommandLine, ReadsTheWholeDatabaseCommands) {
  auto backup = parseCommandLine({"backup", "FIRMA", "/b"});
  EXPECT_EQ(backup.verb, Verb::Backup);
  EXPECT_EQ(backup.alias, "FIRMA");
  EXPECT_EQ(backup.directory, "/b");
  // restore takes its arguments the other way round, from directory to alias, yet both land in the
  // same fields as for backup.
  auto restore = parseCommandLine({"restore", "/b", "FIRMA"});
  EXPECT_EQ(restore.verb, Verb::Restore);
  EXPECT_EQ(restore.alias, "FIRMA");
  EXPECT_EQ(restore.directory, "/b");
  EXPECT_EQ(parseCommandLine({"check", "FIRMA"}).verb, Verb::Check);
  EXPECT_EQ(parseCommandLine({"tables", "FIRMA"}).alias, "FIRMA");
  // The first plain argument is the source alias, the second the target, and all later ones are
  // tables, with the option standing in between.
  auto copy = parseCommandLine({"copy", "FIRMA", "--replace", "NET", "NAIM.db", "NALICH.DB"});
  EXPECT_EQ(copy.verb, Verb::Copy);
  EXPECT_EQ(copy.alias, "FIRMA");
  EXPECT_EQ(copy.target, "NET");
  EXPECT_EQ(copy.tables, (std::vector<std::string>{"NAIM.db", "NALICH.DB"}));
  EXPECT_TRUE(copy.replace);
  // No tables need to be named; the list is then simply left out.
  EXPECT_FALSE(parseCommandLine({"copy", "FIRMA", "NET"}).replace);
  auto adopt = parseCommandLine({"adopt", "NET", "Kassa"});
  EXPECT_EQ(adopt.verb, Verb::Adopt);
  EXPECT_EQ(adopt.table, "Kassa");
}

TEST(CommandLine, ReadsTheAliasActionsAndInit) {
  using Action = AdminCommand::AliasAction;
  // With no option the number of arguments chooses the action: one name shows the alias, a name
  // and a directory define it.
  EXPECT_EQ(parseCommandLine({"alias", "FIRMA"}).aliasAction, Action::Show);
  EXPECT_EQ(parseCommandLine({"alias", "FIRMA", "/d"}).aliasAction, Action::Define);
  EXPECT_EQ(parseCommandLine({"alias", "--list"}).aliasAction, Action::List);
  auto remove = parseCommandLine({"alias", "--remove", "FIRMA"});
  EXPECT_EQ(remove.aliasAction, Action::Remove);
  EXPECT_EQ(remove.alias, "FIRMA");

  auto init = parseCommandLine({"init", "FIRMA"});
  EXPECT_EQ(init.verb, Verb::Init);
  EXPECT_EQ(init.alias, "FIRMA");
  EXPECT_FALSE(init.demo);
  EXPECT_TRUE(parseCommandLine({"init", "--demo", "FIRMA"}).demo);
}

TEST(CommandLine, CreateTakesIndexesAnywhere) {
  // Both spellings of the option are used, with the value as the next argument and after an equals
  // sign. In "--index=Both=Naim,Model" the first equals sign ends the option and the second parts
  // the name Both from the columns, which stay one text with their comma.
  auto create = parseCommandLine({"create", "--index", "Naim=Naim", "FIRMA", "NALICH.DB",
                                  "Naim VARCHAR(20), Model VARCHAR(50)", "--index=Both=Naim,Model"});
  EXPECT_EQ(create.verb, Verb::Create);
  EXPECT_EQ(create.alias, "FIRMA");
  EXPECT_EQ(create.table, "NALICH.DB");
  EXPECT_EQ(create.columns, "Naim VARCHAR(20), Model VARCHAR(50)");
  // An assertion that stops the test, since the lines below index into the vector.
  ASSERT_EQ(create.indexes.size(), 2u);
  EXPECT_EQ(create.indexes[0].name, "Naim");
  EXPECT_EQ(create.indexes[0].columns, "Naim");
  EXPECT_EQ(create.indexes[1].name, "Both");
  EXPECT_EQ(create.indexes[1].columns, "Naim,Model");
}

TEST(CommandLine, RefusesWrongArguments) {
  // Besides missing and extra arguments, the list holds values and combinations that cannot work:
  // a delimiter equal to the decimal sign, --locale together with --decimal, --replace together
  // with --update, import options given to export, and an index with nothing before or after its
  // equals sign.
  const std::vector<std::vector<std::string>> wrong{
      {},
      {"drop", "FIRMA", "NAIM.db"},
      {"describe", "FIRMA"},
      {"describe", "FIRMA", "NAIM.db", "extra"},
      {"import", "FIRMA", "NAIM.db"},
      {"export", "FIRMA"},
      {"alias"},
      {"alias", "FIRMA", "/d", "extra"},
      {"alias", "--list", "FIRMA"},
      {"alias", "--remove"},
      {"alias", "--remove", "A", "B"},
      {"alias", "--forget", "A"},
      {"init"},
      {"init", "A", "B"},
      {"init", "A", "--empty"},
      {"import", "A", "T", "f", "--replace", "--update"},
      {"import", "A", "T", "f", "--delimiter"},
      {"import", "A", "T", "f", "--delimiter", "|"},
      {"import", "A", "T", "f", "--decimal", ";"},
      {"import", "A", "T", "f", "--delimiter", ",", "--decimal", ","},
      {"export", "A", "T", "f", "--replace"},
      {"export", "A", "T", "f", "--locale"},
      {"import", "A", "T", "f", "--locale", "--decimal", ","},
      {"export", "A", "T", "f", "extra"},
      {"tables"},
      {"check", "A", "B"},
      {"backup", "A"},
      {"restore", "/b", "A", "B"},
      {"copy", "A"},
      {"adopt", "A"},
      {"copy", "A", "B", "--force"},
      {"create", "FIRMA", "T.db"},
      {"create", "FIRMA", "T.db", "A INT", "--index"},
      {"create", "FIRMA", "T.db", "A INT", "--index", "noequals"},
      {"create", "FIRMA", "T.db", "A INT", "--index", "=A"},
      {"create", "FIRMA", "T.db", "A INT", "--index", "I="},
      {"create", "FIRMA", "T.db", "A INT", "--unique"},
  };
  // The arguments are printed on failure, because the entries have no names of their own.
  for (const auto &args : wrong)
    EXPECT_THROW(parseCommandLine(args), UsageError) << testing::PrintToString(args);
}

} // namespace
