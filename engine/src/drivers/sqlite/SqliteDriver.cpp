#include "drivers/sqlite/SqliteDriver.h"

#include "EngineError.h"
#include "TableDefinition.h"
#include "drivers/sqlite/NewTableFile.h"
#include "drivers/sqlite/SqliteBusyTimeout.h"
#include "drivers/sqlite/SqliteError.h"
#include "drivers/sqlite/SqliteJournal.h"
#include "drivers/sqlite/SqliteRowIdentity.h"
#include "drivers/sqlite/SqliteSchema.h"
#include "drivers/sqlite/SqliteShmVfs.h"
#include "drivers/sqlite/SqliteTable.h"
#include "sql/Identifier.h"
#include "text/CaseFold.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <algorithm>
#include <utility>

namespace {

// Owns a connection until it is handed on.
class Connection {
public:
  // A connection that only reads a file and leaves no side files behind.
  explicit Connection(const std::filesystem::path &file);
  Connection(const std::string &uri, int flags) {
    int rc =
        sqlite3_open_v2(uri.c_str(), &db_, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, allocatedShmVfs());
    if (rc != SQLITE_OK)
      throwSqliteError(db_, rc);
    sqlite3_extended_result_codes(db_, 1);
    // A double-quoted name is always a name, never a text literal.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_busy_timeout(db_, sqliteBusyTimeoutMs());
    registerRowIdentity(db_);
  }
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  sqlite3 *get() const { return db_; }
  sqlite3 *release() { return std::exchange(db_, nullptr); }
  void exec(const std::string &sql) {
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
      throwSqliteError(db_, rc);
  }

private:
  Connection(const std::filesystem::path &file, bool tidy);
  sqlite3 *db_ = nullptr;
};

std::string uriOf(const std::filesystem::path &file, const std::string &query) {
  std::string uri = "file:";
  for (unsigned char c : file.string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20) {
      static const char *hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return query.empty() ? uri : uri + "?" + query;
}

bool directoryWritable(const std::filesystem::path &file) {
  auto directory = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

// Whether this user can write the file and make SQLite's side files (the
// write-ahead log and its index) beside it. Immutable files and read-only
// mounts count as not writable for every user, root too.
bool writable(const std::filesystem::path &file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return false;
  ::close(fd);
  return directoryWritable(file);
}

// The write-ahead log and its index. A rollback journal is none: one left
// by a writer that ended half-way (SqliteJournal.h) must be played back
// before the file can be read, which takes a connection that could write.
bool hasSideFiles(const std::filesystem::path &file) {
  std::error_code error;
  for (const char *side : {"-wal", "-shm"})
    if (std::filesystem::exists(file.string() + side, error))
      return true;
  return false;
}

// SQLite makes the log and its index beside a file in WAL mode for every
// reader, and only the close of a connection that could write takes them
// away again. A file without side files is therefore read through a
// connection that could write and writes nothing (query_only), so that
// what only reads leaves the folder as it found it; the last such close
// finds an empty log and writes nothing to the file either. Where side
// files are there already, they are another program's, and stay.
Connection::Connection(const std::filesystem::path &file)
    : Connection(file, !hasSideFiles(file) && writable(file)) {}

Connection::Connection(const std::filesystem::path &file, bool tidy)
    : Connection(uriOf(file, tidy ? "" : "mode=ro"), tidy ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) {
  exec("PRAGMA query_only=1");
}

std::string stemOf(const std::filesystem::path &file) { return file.stem().string(); }

bool diskIsFull(const std::filesystem::path &file) {
  struct statvfs disk {};
  auto directory = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  return ::statvfs(directory.c_str(), &disk) == 0 && disk.f_bavail == 0;
}

bool logIsEmpty(const std::filesystem::path &file) {
  std::error_code error;
  auto size = std::filesystem::file_size(file.string() + "-wal", error);
  return error || size == 0;
}

// A failure to read or write the file, on a full disk, says so: SQLite
// tells it as an input or output error.
[[noreturn]] void throwNamingAFullDisk(const EngineError &error, const std::filesystem::path &file) {
  if (error.code() != DBE_ERR_TABLE_IO || !diskIsFull(file))
    throw error;
  auto entries = error.entries();
  entries.insert(entries.begin() + 1, {DBE_ERR_TABLE_IO, 0, "The disk is full"});
  throw EngineError(DBE_ERR_TABLE_IO, entries);
}

// The schema is read before anything is written, so that a file that is no
// table (an empty one, say) is left as it was.
std::unique_ptr<TableDriver> openedTable(Connection &connection, const std::filesystem::path &file,
                                         bool readOnly) {
  SqliteSchema schema = readSqliteSchema(connection.get(), stemOf(file));
  if (!readOnly && schema.rowidHidden)
    throw EngineError(DBE_ERR_READ_ONLY, {{DBE_ERR_READ_ONLY, 0, "Table: " + file.string()},
                                          {DBE_ERR_READ_ONLY, 0,
                                           "Columns named rowid, _rowid_ and oid hide the row identity: "
                                           "the table can only be opened for reading"}});
  if (!readOnly) {
    useWriteAheadLog(connection.get());
    connection.exec("PRAGMA synchronous=NORMAL");
  }
  return std::make_unique<SqliteTable>(connection.release(), std::move(schema), file.string(), readOnly);
}

bool hasExtension(const std::string &table) { return std::filesystem::path(table).has_extension(); }

std::string withExtension(const std::string &table) { return hasExtension(table) ? table : table + ".DB"; }

// A table file name to create: a valid name and an extension of letters and digits.
void checkTableName(const std::string &file) {
  auto dot = file.rfind('.');
  if (dot == std::string::npos || !isValidName(file.substr(0, dot)) ||
      !isValidName(std::string("x").append(file, dot + 1)))
    throw EngineError(DBE_ERR_BAD_DEFINITION, "Table: " + file);
}

} // namespace

bool SqliteDriver::serves(const std::string &target) const { return target.find("://") == std::string::npos; }

std::unique_ptr<DatabaseDriver> SqliteDriver::openDatabase(const std::string &target) {
  std::error_code error;
  if (!std::filesystem::is_directory(target, error))
    throw EngineError(DBE_ERR_DIRECTORY, "Directory: " + target);
  return std::make_unique<SqliteDatabase>(target);
}

std::optional<std::filesystem::path> SqliteDatabase::findFile(const std::string &table) const {
  if (table.empty() || table.find('/') != std::string::npos)
    return std::nullopt;
  std::vector<std::string> names{table};
  if (!hasExtension(table))
    names.push_back(withExtension(table));
  std::error_code error;
  for (const auto &name : names) // the exact spelling first
    if (std::filesystem::is_regular_file(directory_ / name, error))
      return directory_ / name;
  for (const auto &name : names) {
    std::string wanted = utf8::foldCase(name);
    for (const auto &entry : std::filesystem::directory_iterator(directory_, error))
      if (entry.is_regular_file(error) && utf8::foldCase(entry.path().filename().string()) == wanted)
        return entry.path();
  }
  return std::nullopt;
}

std::filesystem::path SqliteDatabase::existingFile(const std::string &table) const {
  auto file = findFile(table);
  if (!file)
    throw EngineError(DBE_ERR_TABLE_NOT_FOUND, "File: " + (directory_ / withExtension(table)).string());
  return *file;
}

std::filesystem::path SqliteDatabase::realFile(const std::string &table) const {
  std::filesystem::path named = existingFile(table);
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(named, error);
  if (error)
    throw EngineError(DBE_ERR_TABLE_NOT_FOUND, "File: " + named.string());
  // Record locks and the storage's side files go by the name a file is
  // opened under: through two names two programs would not see each
  // other's locks or writes.
  struct stat status {};
  if (::stat(real.c_str(), &status) == 0 && status.st_nlink > 1)
    throw EngineError(DBE_ERR_TABLE_IO, {{DBE_ERR_TABLE_IO, 0, "File: " + real.string()},
                                         {DBE_ERR_TABLE_IO, 0,
                                          "The file has " + std::to_string(status.st_nlink) +
                                              " names (hard links); a table file may have one name only"}});
  return real;
}

std::optional<std::string> SqliteDatabase::find(const std::string &table) {
  auto file = findFile(table);
  return file ? std::optional<std::string>(file->string()) : std::nullopt;
}

std::unique_ptr<TableDriver> SqliteDatabase::open(const std::string &table, bool readOnly) {
  std::filesystem::path file = realFile(table);
  try {
    return openFile(file, readOnly);
  } catch (const EngineError &error) {
    if (error.code() != DBE_ERR_NOT_A_TABLE)
      throw;
    auto entries = error.entries();
    entries.front().context = "File: " + file.string();
    throw EngineError(DBE_ERR_NOT_A_TABLE, entries);
  }
}

std::unique_ptr<TableDriver> SqliteDatabase::openFile(const std::filesystem::path &file, bool readOnly) {
  if (!std::filesystem::is_regular_file(file))
    throw EngineError(DBE_ERR_TABLE_NOT_FOUND, "File: " + file.string());
  if (!readOnly) {
    if (!writable(file))
      throw EngineError(DBE_ERR_READ_ONLY, "Table: " + file.string());
    try {
      Connection connection(uriOf(file, ""), SQLITE_OPEN_READWRITE);
      return openedTable(connection, file, false);
    } catch (const EngineError &error) {
      throwNamingAFullDisk(error, file);
    }
  }
  try {
    Connection connection(file);
    return openedTable(connection, file, true);
  } catch (const EngineError &error) {
    // A directory that cannot hold SQLite's shared-memory file, or a full
    // disk with no room for it while no log waits to be applied: the file is
    // read as it is, as nobody can write it there either.
    bool cannotHoldIndex = error.code() == DBE_ERR_DRIVER && !directoryWritable(file);
    bool noRoomForIndex = error.code() == DBE_ERR_TABLE_IO && diskIsFull(file) && logIsEmpty(file);
    if (!cannotHoldIndex && !noRoomForIndex)
      throwNamingAFullDisk(error, file);
  }
  Connection connection(uriOf(file, "immutable=1"), SQLITE_OPEN_READONLY);
  return openedTable(connection, file, true);
}

void SqliteDatabase::createTable(const std::string &name, const std::vector<ColumnSpec> &columns) {
  std::string fileName = withExtension(name);
  checkTableName(fileName);
  std::filesystem::path file = directory_ / fileName;
  if (findFile(fileName) || std::filesystem::exists(file))
    throw EngineError(DBE_ERR_TABLE_EXISTS, "File: " + file.string());
  std::string table = fileName.substr(0, fileName.rfind('.'));
  std::string sql = "CREATE TABLE " + quoteIdentifier(table) + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnSpec &column = columns[i];
    sql += (i ? ", " : "") + quoteIdentifier(column.name) + " " + column.type;
    if (column.notNull)
      sql += " NOT NULL";
    if (column.primaryKey)
      sql += " PRIMARY KEY";
    if (column.autoIncrement)
      sql += " AUTOINCREMENT";
    if (column.defaultValue)
      sql += " DEFAULT " + *column.defaultValue;
  }
  sql += ")";
  // The table is made whole under a temporary name and then given its name,
  // which fails when the name is taken meanwhile: two programs creating the
  // same table cannot take each other's file away, and one killed half-way
  // leaves no file under the table's name.
  NewTableFile::removeLeftovers(directory_, fileName);
  NewTableFile temporary(file, "create");
  try {
    Connection connection(uriOf(temporary.path(), ""), SQLITE_OPEN_READWRITE);
    useWriteAheadLog(connection.get());
    connection.exec(sql);
  } catch (const EngineError &error) {
    throw EngineError(DBE_ERR_BAD_DEFINITION, {{DBE_ERR_BAD_DEFINITION, 0, ""}, error.entries().back()});
  }
  temporary.giveName(file);
}

void SqliteDatabase::createIndex(const std::string &name, const std::string &index,
                                 const std::vector<std::string> &columns) {
  std::filesystem::path file = realFile(name);
  Connection connection(uriOf(file, ""), SQLITE_OPEN_READWRITE);
  std::string table = readSqliteSchema(connection.get(), stemOf(file)).table;
  std::string sql = "CREATE INDEX " + quoteIdentifier(index) + " ON " + quoteIdentifier(table) + " (";
  for (size_t i = 0; i < columns.size(); ++i)
    sql += (i ? ", " : "") + quoteIdentifier(columns[i]);
  sql += ")";
  const bool journaled = useRollbackJournal(connection.get());
  try {
    connection.exec(sql);
  } catch (const EngineError &error) {
    if (journaled)
      backToWriteAheadLog(connection.get());
    throw EngineError(DBE_ERR_BAD_DEFINITION,
                      {{DBE_ERR_BAD_DEFINITION, 0, "Index: " + index}, error.entries().back()});
  }
  if (journaled)
    backToWriteAheadLog(connection.get());
}

std::vector<std::string> SqliteDatabase::tableNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(directory_, error))
    if (entry.is_regular_file(error) && NewTableFile::isTableFile(entry.path()))
      names.push_back(entry.path().filename().string());
  if (error)
    throw EngineError(DBE_ERR_DIRECTORY, "Directory: " + directory_.string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// SQLite's online backup: it reads the source as one snapshot, so a write
// another program makes meanwhile is in the copy whole or not at all, and it
// replaces the target's pages inside one write transaction of the target.
void copyPages(Connection &source, Connection &target, const std::filesystem::path &to) {
  sqlite3_backup *backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
  if (!backup)
    throwSqliteError(target.get(), sqlite3_errcode(target.get()));
  int rc;
  while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
    sqlite3_sleep(5);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE)
    throwSqliteError(rc, sqlite3_errstr(rc), to.string());
}

// The damage SQLite's own check finds: the whole check compares every index
// with its table too; the quick one reads every page and record once, in a
// tenth of the time, which a restore's copy of a backup takes.
enum class Check { Whole, Quick };
std::vector<std::string> integrityProblems(Connection &connection, Check check = Check::Whole) {
  std::vector<std::string> problems;
  auto collect = [](void *into, int, char **values, char **) {
    if (values[0] && std::string(values[0]) != "ok")
      static_cast<std::vector<std::string> *>(into)->push_back(values[0]);
    return 0;
  };
  char *message = nullptr;
  int rc =
      sqlite3_exec(connection.get(), check == Check::Whole ? "PRAGMA integrity_check" : "PRAGMA quick_check",
                   collect, &problems, &message);
  if (rc != SQLITE_OK) {
    problems.push_back(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
  }
  return problems;
}

// The file a restore leaves in the directory while it puts tables in place,
// removed when all are: its first line names the backup.
constexpr const char *kRestoreMarker = ".dbengine-restore";

void syncDirectory(const std::filesystem::path &directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The backup an unfinished restore came from.
std::optional<std::string> unfinishedRestore(const std::filesystem::path &directory) {
  std::ifstream marker(directory / kRestoreMarker);
  std::string backup;
  if (marker && std::getline(marker, backup))
    return backup;
  return std::nullopt;
}

void writeMarker(const std::filesystem::path &directory, const std::filesystem::path &backup) {
  const std::filesystem::path marker = directory / kRestoreMarker;
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::string text = backup.string() + "\n";
  const bool written = fd >= 0 &&
                       ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0)
    ::close(fd);
  if (!written)
    throw EngineError(DBE_ERR_TABLE_IO, {{DBE_ERR_TABLE_IO, 0, "File: " + marker.string()},
                                         {DBE_ERR_DRIVER, error, std::strerror(error)}});
  syncDirectory(directory);
}

// A failure of one table of a restore, said as such.
[[noreturn]] void restoreFailed(const EngineError &error, const std::string &table,
                                const std::string &outcome) {
  auto entries = error.entries();
  entries.push_back({error.code(), 0, "The restore stopped at the table " + table + "; " + outcome});
  throw EngineError(error.code(), entries);
}

} // namespace

void SqliteDatabase::copyTable(const std::string &table, DatabaseDriver &into) {
  auto *directory = dynamic_cast<SqliteDatabase *>(&into);
  if (!directory)
    return DatabaseDriver::copyTable(table, into);
  const std::filesystem::path from = realFile(table);
  const std::filesystem::path to = directory->directory_ / from.filename();
  std::error_code error;
  if (std::filesystem::equivalent(from, to, error))
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "A table cannot be copied over itself: " + from.string());
  Connection source(from);
  Connection target(uriOf(to, ""), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  copyPages(source, target, to);
}

std::vector<std::string> SqliteDatabase::checkTable(const std::string &table, std::string &location) {
  const std::filesystem::path file = realFile(table);
  location = file.string();
  Connection connection(file);
  return integrityProblems(connection);
}

DatabaseCheck SqliteDatabase::checkDatabase() {
  DatabaseCheck check;
  for (const std::string &name : NewTableFile::removeLeftovers(directory_))
    check.notes.push_back("Removed " + (directory_ / name).string() +
                          ", left by a command that did not finish");
  if (auto backup = unfinishedRestore(directory_))
    check.problems.push_back("The restore from " + *backup +
                             " did not finish: some tables are the backup's and others are not. Running the "
                             "same restore again finishes it");
  return check;
}

// Every table is copied beside its place and checked there first; only
// when all are sound do they take the old tables' places, one rename each,
// while the old tables are held so that nobody reads half of the change.
// A marker tells meanwhile that the tables belong to two moments.
void SqliteDatabase::restoreTables(DatabaseDriver &from, const std::vector<std::string> &tables,
                                   const WorkProgress &progress) {
  auto *backup = dynamic_cast<SqliteDatabase *>(&from);
  if (!backup)
    return DatabaseDriver::restoreTables(from, tables, progress);
  std::error_code error;
  if (std::filesystem::equivalent(backup->directory_, directory_, error))
    throw EngineError(DBE_ERR_INVALID_ARGUMENT,
                      "A database cannot be restored from itself: " + directory_.string());
  const std::string keptOld = "every table is as it was";
  struct Staged {
    std::string table;
    std::filesystem::path place;
    bool replaces = false;
    std::unique_ptr<NewTableFile> file;
  };
  std::vector<Staged> staged;
  // The bytes of the backup's tables: half of a table's done once it is copied, all once checked.
  std::int64_t total = 0, done = 0;
  auto sizeOf = [](const std::filesystem::path &file) {
    std::error_code unknown;
    const auto size = std::filesystem::file_size(file, unknown);
    return unknown ? std::int64_t{0} : static_cast<std::int64_t>(size);
  };
  for (const std::string &table : tables)
    if (auto file = backup->findFile(table))
      total += sizeOf(*file);
  auto advance = [&](std::int64_t bytes) {
    done += bytes;
    if (progress)
      progress(done, total);
  };
  for (const std::string &table : tables) {
    try {
      const std::filesystem::path source = backup->realFile(table);
      const std::int64_t size = sizeOf(source);
      Staged next{table, directory_ / source.filename(), false, nullptr};
      if (findFile(table)) {
        next.place = realFile(table);
        next.replaces = true;
      }
      NewTableFile::removeLeftovers(directory_, next.place.filename().string());
      next.file = std::make_unique<NewTableFile>(next.place, "restore");
      Connection reader(source);
      Connection copy(uriOf(next.file->path(), ""), SQLITE_OPEN_READWRITE);
      copyPages(reader, copy, next.place);
      advance(size / 2);
      copy.exec("PRAGMA journal_mode=DELETE");
      readSqliteSchema(copy.get(), stemOf(next.place));
      std::vector<std::string> problems = integrityProblems(copy, Check::Quick);
      if (!problems.empty()) {
        std::vector<EngineError::Entry> entries{{DBE_ERR_DAMAGED, 0, "File: " + source.string()}};
        for (const std::string &problem : problems)
          entries.push_back({DBE_ERR_DAMAGED, 1, problem});
        throw EngineError(DBE_ERR_DAMAGED, entries);
      }
      advance(size - size / 2);
      staged.push_back(std::move(next));
    } catch (const EngineError &failure) {
      restoreFailed(failure, table, keptOld);
    }
  }

  const std::optional<std::string> unfinished = unfinishedRestore(directory_);
  writeMarker(directory_, backup->directory_);
  std::vector<std::unique_ptr<Connection>> held;
  for (const Staged &table : staged) {
    if (!table.replaces)
      continue;
    try {
      held.push_back(std::make_unique<Connection>(uriOf(table.place, ""), SQLITE_OPEN_READWRITE));
      // Leaving the log is refused while another connection has the file open.
      held.back()->exec("PRAGMA journal_mode=DELETE");
      held.back()->exec("BEGIN EXCLUSIVE");
    } catch (const EngineError &failure) {
      held.clear();
      if (unfinished)
        writeMarker(directory_, *unfinished);
      else
        std::filesystem::remove(directory_ / kRestoreMarker, error);
      auto entries = failure.entries();
      if (failure.code() == DBE_ERR_TABLE_LOCKED)
        entries.push_back({failure.code(), 0, "Another program has it open: close it, then restore again"});
      restoreFailed(EngineError(failure.code(), entries), table.table, keptOld);
    }
  }
  for (Staged &table : staged) {
    try {
      table.file->replace(table.place);
    } catch (const EngineError &failure) {
      restoreFailed(
          failure, table.table,
          "some tables are the backup's and others are not: running the same restore again finishes it");
    }
  }
  syncDirectory(directory_);
  held.clear();
  std::filesystem::remove(directory_ / kRestoreMarker, error);
  syncDirectory(directory_);
}
