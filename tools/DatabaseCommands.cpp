/*
 * Carries out the admin commands that work on a whole database, and the adoption of a single
 * table. The work is done by the engine, reached through the shared session, and its failures
 * become exceptions. Backup and restore are the same copy in opposite directions, with a folder in
 * place of one alias. Listing, copying and checking start from tableNames.
 */
#include "tools/Commands.h"

#include "data/Exceptions.h"
#include "data/Session.h"
#include "dbengine.h"

#include <filesystem>
#include <vector>

namespace {

// The table files of a database, read through the engine.
std::vector<std::string> tableNames(TSession &session, dbe_database *database) {
  const dbe_api &api = session.api();
  // A negative count means failure, and the reason must be asked of the engine. Tables are
  // numbered from 1 up to and including count.
  const int count = api.database_table_count(database);
  if (count < 0)
    session.raiseEngineError(api.error_code(session.engine()));
  std::vector<std::string> names;
  for (int number = 1; number <= count; ++number)
    names.push_back(api.database_table_name(database, number));
  return names;
}

// Every table of one database copied into another.
void copyTables(const std::string &from, const std::string &to, std::ostream &out) {
  TSession &session = Session();
  dbe_database *source = session.database(from);
  dbe_database *target = session.database(to);
  const std::vector<std::string> names = tableNames(session, source);
  for (const std::string &name : names) {
    // A failed copy throws here: later tables are not tried, the total is not printed, and nothing
    // here takes back the tables already copied.
    session.check(session.api().database_copy_table(source, name.c_str(), target));
    out << "copied " << name << '\n';
  }
  out << names.size() << (names.size() == 1 ? " table" : " tables") << " copied from " << from << " to " << to
      << '\n';
}

// A folder given on the command line, as the engine takes a directory: a
// name with a '/' in it.
std::string directoryName(const std::string &directory) {
  // Making the path absolute supplies the '/': "nightly" given in /srv becomes "/srv/nightly". The
  // folder need not exist yet.
  return std::filesystem::absolute(directory).lexically_normal().string();
}

} // namespace

void listTables(const AdminCommand &command, std::ostream &out) {
  TSession &session = Session();
  for (const std::string &name : tableNames(session, session.database(command.alias)))
    out << name << '\n';
}

void backupDatabase(const AdminCommand &command, std::ostream &out) {
  const std::string directory = directoryName(*command.directory);
  std::filesystem::create_directories(directory);
  copyTables(command.alias, directory, out);
}

void restoreDatabase(const AdminCommand &command, std::ostream &out) {
  const std::string directory = directoryName(*command.directory);
  // Tested before the engine is given the name, so that a mistyped folder gets a plain message.
  if (!std::filesystem::is_directory(directory))
    throw Exception("there is no backup folder " + directory);
  copyTables(directory, command.alias, out);
}

void adoptTable(const AdminCommand &command, std::ostream &out) {
  TSession &session = Session();
  dbe_database *database = session.database(command.alias); // starts the engine
  int added = 0;
  session.check(session.api().database_adopt_table(database, command.table.c_str(), &added));
  out << (added ? "adopted " + command.table + ": the engine writes it now\n"
                : command.table + " has what the engine needs already\n");
}

bool checkDatabase(const AdminCommand &command, std::ostream &out) {
  TSession &session = Session();
  dbe_database *database = session.database(command.alias);
  bool sound = true;
  for (const std::string &name : tableNames(session, database)) {
    const int result = session.api().database_check_table(database, name.c_str());
    if (result == DBE_OK) {
      out << name << ": ok\n";
      continue;
    }
    // Damage is a finding, and the loop goes on to the next table; another failure means the check
    // itself did not work, and ends the command.
    if (result != DBE_ERR_DAMAGED)
      session.raiseEngineError(result);
    sound = false;
    std::string damage;
    const char *context = nullptr;
    int code = 0, native = 0;
    // Entry 1 is passed over. The texts from entry 2 on are joined until a call no longer gives
    // DBE_OK, so "a" and "b" print as "a; b".
    for (int number = 2;
         session.api().error_entry(session.engine(), number, &code, &native, &context) == DBE_OK; ++number)
      damage += (damage.empty() ? "" : "; ") + std::string(context ? context : "");
    out << name << ": damaged: " << damage << '\n';
  }
  return sound;
}
