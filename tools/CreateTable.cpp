#include "tools/Commands.h"
#include "tools/EngineTable.h"

#include "data/Exceptions.h"
#include "data/Session.h"
#include "data/Utf8.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Every column an index names must be one of the table's: the storage would
// otherwise take an unknown name for a constant and index nothing.
void checkIndexColumns(const AdminCommand &command) {
  EngineTable table(command.alias, command.table, DBE_OPEN_READ_ONLY);
  for (const IndexRequest &index : command.indexes) {
    size_t start = 0;
    for (;;) {
      const size_t comma = index.columns.find(',', start);
      const std::string name = trimmed(index.columns.substr(start, comma - start));
      const bool known = std::any_of(table.columns().begin(), table.columns().end(),
                                     [&name](const ColumnInfo &c) { return utf8::equalIgnoringCase(c.name, name); });
      if (!known)
        throw Exception("index " + index.name + ": " + command.table + " has no column '" + name + "'");
      if (comma == std::string::npos)
        break;
      start = comma + 1;
    }
  }
}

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
    checkIndexColumns(command);
    for (const IndexRequest &index : command.indexes)
      session.check(
          api.database_create_index(database, command.table.c_str(), index.name.c_str(), index.columns.c_str()));
  } catch (...) {
    if (const char *path = api.database_table_path(database, command.table.c_str()))
      removeTableFiles(path);
    throw;
  }
  out << "created " << command.table << '\n';
}
