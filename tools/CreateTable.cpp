#include "tools/Commands.h"

#include "data/Session.h"
#include "dbengine.h"

#include <filesystem>

namespace {

// A table whose indexes could not be made is taken away again, so that a
// failed create leaves nothing half made.
void removeTableFiles(const std::string &path) {
  std::error_code ignored;
  for (const char *suffix : {"", "-wal", "-shm", "-journal", ".lck"})
    std::filesystem::remove(path + suffix, ignored);
}

} // namespace

void createTable(const AdminCommand &command, std::ostream &out) {
  TSession &session = Session();
  dbe_database *database = session.database(command.alias);
  const dbe_api &api = session.api();
  session.check(api.database_create_table(database, command.table.c_str(), command.columns.c_str()));
  try {
    for (const IndexRequest &index : command.indexes)
      session.check(api.database_create_index(database, command.table.c_str(), index.name.c_str(),
                                              index.columns.c_str()));
  } catch (...) {
    if (const char *path = api.database_table_path(database, command.table.c_str()))
      removeTableFiles(path);
    throw;
  }
  out << "created " << command.table << '\n';
}
