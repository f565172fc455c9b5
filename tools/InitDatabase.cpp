/*
 * Sets up the database behind an alias: it settles on a folder, registers the alias if the engine
 * has none, then creates whichever of the program's tables are not there yet. With demo set, each
 * table just created is filled from its CSV file through importTable. The session is started
 * before its api is used, and the folder and alias are put in place before the database is opened.
 */
#include "tools/Commands.h"

#include "data/Exceptions.h"
#include "data/Session.h"
#include "dbengine.h"

#include <cstdlib>
#include <filesystem>

namespace {

// The program's two tables: how they are made and where their demonstration
// records are.
struct ProgramTable {
  const char *table;
  const char *columns;
  // Empty for NAIM.db, whose columns text already declares a primary key; NALICH.DB declares none
  // and asks for an index on Naim.
  std::vector<IndexRequest> indexes;
  const char *demoFile;
};

const std::vector<ProgramTable> &programTables() {
  static const std::vector<ProgramTable> tables{
      {"NAIM.db", "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT", {}, "NAIM.csv"},
      {"NALICH.DB",
       "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY",
       {{"Naim", "Naim"}},
       "NALICH.csv"},
  };
  return tables;
}

// The demonstration records, installed beside the programs' folder.
std::filesystem::path demoFolder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (program.parent_path() / SKLAD_DATA_FROM_PROGRAMS / "demo").lexically_normal();
}

// The user's own data folder: $XDG_DATA_HOME, or ~/.local/share when that is
// not set or not absolute.
std::filesystem::path userDataFolder() {
  const char *data = std::getenv("XDG_DATA_HOME");
  if (data && std::filesystem::path(data).is_absolute())
    return data;
  const char *home = std::getenv("HOME");
  // An empty HOME counts as unset: it would give the relative folder .local/share, which depends
  // on where the command is run.
  if (!home || !*home)
    throw Exception("neither XDG_DATA_HOME nor HOME is set: there is no folder for the user's database");
  return std::filesystem::path(home) / ".local" / "share";
}

} // namespace

void initDatabase(const AdminCommand &command, std::ostream &out, ProgressLine &progress) {
  // Checked before the session starts, so that a CSV file not installed stops the command with no
  // folder, alias or table made.
  if (command.demo)
    for (const ProgramTable &table : programTables())
      if (!std::filesystem::is_regular_file(demoFolder() / table.demoFile))
        throw Exception("the demonstration records are not installed: " +
                        (demoFolder() / table.demoFile).string());

  TSession &session = Session();
  session.start();
  const dbe_api &api = session.api();
  // An alias already defined keeps its folder. Otherwise, with data folder ~/.local/share, the
  // alias shop gets ~/.local/share/sklad/shop.
  const char *defined = api.alias_target(session.engine(), command.alias.c_str());
  const std::string directory = defined ? defined : (userDataFolder() / "sklad" / command.alias).string();
  if (std::filesystem::path(directory).is_absolute())
    std::filesystem::create_directories(directory);
  if (!defined) {
    session.check(api.alias_set(session.engine(), command.alias.c_str(), directory.c_str()));
    out << "alias " << command.alias << " = " << directory << " in " << api.config_path(session.engine())
        << '\n';
  }

  dbe_database *database = session.database(command.alias);
  for (const ProgramTable &table : programTables()) {
    // A table found here keeps its records and gets no demonstration ones, so a second run does
    // not import them twice.
    if (api.database_table_path(database, table.table)) {
      out << table.table << " is there already; left as it is\n";
      continue;
    }
    AdminCommand create;
    create.alias = command.alias;
    create.table = table.table;
    create.columns = table.columns;
    create.indexes = table.indexes;
    createTable(create, out);
    if (command.demo) {
      AdminCommand import = create;
      import.file = (demoFolder() / table.demoFile).string();
      importTable(import, progress);
    }
  }
  out << "the database " << command.alias << " is in " << directory << '\n';
}
