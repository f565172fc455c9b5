#include "tools/Commands.h"
#include "tools/ReplacingFile.h"
#include "tools/ShownTarget.h"
#include "tools/TableCopy.h"

#include "data/Exceptions.h"
#include "data/Session.h"
#include "dbengine.h"
#include "text/CaseFold.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

// The list of tables a backup writes last, so that a restore knows every
// table it must find, a damaged one too.
constexpr const char *kBackupList = "backup.tables";
// Written before a backup's first table and removed after its list: a folder
// with it and no list holds a backup that did not finish, which is no copy
// of one moment (its tables may be some new, some of the backup before).
constexpr const char *kUnfinishedMark = "backup.unfinished";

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

// A folder given on the command line, as the engine takes a directory: a
// name with a '/' in it.
std::string directoryName(const std::string &directory) {
  // Making the path absolute supplies the '/': "nightly" given in /srv becomes "/srv/nightly". The
  // folder need not exist yet.
  return std::filesystem::absolute(directory).lexically_normal().string();
}

using Unit = ProgressLine::Unit;

struct TablesCopied {
  std::vector<std::string> names;
  std::optional<std::int64_t> records; // none where whole table files were copied
};

// Each table's records in one snapshot of the whole database, where the
// storage keeps one over all its tables (a server); else each table whole,
// as one moment of its own.
TablesCopied copyEveryTable(const std::string &from, const std::string &directory, std::ostream &out,
                            ProgressLine &progress) {
  TSession &session = Session();
  dbe_database *source = session.database(from); // starts the engine
  dbe_database *target = session.database(directory);
  const dbe_api &api = session.api();
  TablesCopied copied;
  if (!api.database_spans_tables(source)) {
    copied.names = tableNames(session, source);
    progress.begin("backing up " + shownTarget(from), static_cast<std::int64_t>(copied.names.size()),
                   Unit::Tables);
    for (std::size_t i = 0; i < copied.names.size(); ++i) {
      session.check(api.database_copy_table(source, copied.names[i].c_str(), target));
      progress.report(out, "copied " + copied.names[i]);
      progress.update(static_cast<std::int64_t>(i + 1));
    }
    return copied;
  }
  session.check(api.database_begin(source, 1));
  try {
    copied.names = tableNames(session, source);
    copied.records = 0;
    for (std::size_t i = 0; i < copied.names.size(); ++i) {
      const std::string &name = copied.names[i];
      const std::int64_t records = copyTableRecords(
          from, directory, name, progress, tableStage("backing up", name, i + 1, copied.names.size()));
      progress.report(out, "copied " + name + " (" + countText(records, Unit::Records) + ")");
      *copied.records += records;
    }
    session.check(api.database_commit(source));
    return copied;
  } catch (...) {
    api.database_rollback(source);
    throw;
  }
}

bool isTableFileName(const std::filesystem::path &file) {
  return utf8::foldCase(file.extension().string()) == ".db";
}

// The tables a backup holds: those of its list; without one (a backup of an
// earlier version), its table files and every file named as a table file
// that is none, so that a damaged table is not passed over.
std::vector<std::string> backupTables(const std::string &directory, dbe_database *backup,
                                      ProgressLine &progress) {
  std::vector<std::string> names;
  if (std::ifstream list(std::filesystem::path(directory) / kBackupList); list) {
    for (std::string line; std::getline(list, line);)
      if (!line.empty() && line[0] != '#')
        names.push_back(line);
    return names;
  }
  if (std::filesystem::exists(std::filesystem::path(directory) / kUnfinishedMark))
    throw Exception(directory + " holds a backup that did not finish (" + kUnfinishedMark + " and no " +
                    kBackupList + "); nothing was restored: make the backup again");
  progress.note("dbengine: " + directory + " has no list of its tables (" + kBackupList +
                "); every table file in it is restored");
  names = tableNames(Session(), backup);
  for (const auto &entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && isTableFileName(entry.path()) &&
        std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The engine's word on how far its own work is, on the progress line.
void tellProgress(void *progress, std::int64_t done, std::int64_t total) {
  static_cast<ProgressLine *>(progress)->update(done, total);
}

} // namespace

void listTables(const AdminCommand &command, std::ostream &out) {
  TSession &session = Session();
  for (const std::string &name : tableNames(session, session.database(command.alias)))
    out << name << '\n';
}

void backupDatabase(const AdminCommand &command, std::ostream &out, ProgressLine &progress) {
  const std::string directory = directoryName(*command.directory);
  const std::filesystem::path folder(directory);
  std::filesystem::create_directories(folder);
  // Until the new list is written, the folder is no finished backup.
  ReplacingFile mark(folder / kUnfinishedMark);
  mark.stream() << "# A backup of " << shownTarget(command.alias)
                << " is written here, or was stopped before it finished\n";
  mark.commit();
  std::filesystem::remove(folder / kBackupList);
  const TablesCopied copied = copyEveryTable(command.alias, directory, out, progress);
  ReplacingFile list(folder / kBackupList);
  list.stream() << "# The tables of this backup of " << shownTarget(command.alias) << ", one a line\n";
  for (const std::string &name : copied.names)
    list.stream() << name << '\n';
  list.commit();
  std::filesystem::remove(folder / kUnfinishedMark);
  progress.finish(tablesCopied(copied.names.size(), copied.records, command.alias, directory));
}

// Into a server, every table in one transaction of the database; into a
// folder, by the engine's restore, which puts all tables in place or none.
void restoreDatabase(const AdminCommand &command, std::ostream &out, ProgressLine &progress) {
  const std::string directory = directoryName(*command.directory);
  if (!std::filesystem::is_directory(directory))
    throw Exception("there is no backup folder " + directory);
  TSession &session = Session();
  dbe_database *backup = session.database(directory); // starts the engine
  dbe_database *target = session.database(command.alias);
  const dbe_api &api = session.api();
  const std::vector<std::string> names = backupTables(directory, backup, progress);
  if (!api.database_spans_tables(target)) {
    std::vector<const char *> texts;
    for (const std::string &name : names)
      texts.push_back(name.c_str());
    progress.begin("restoring " + countText(static_cast<std::int64_t>(names.size()), Unit::Tables) +
                       " into " + shownTarget(command.alias),
                   std::nullopt, Unit::Bytes);
    session.check(api.database_set_progress(target, tellProgress, &progress));
    const dbe_result restored =
        api.database_restore(target, backup, texts.data(), static_cast<int>(texts.size()));
    api.database_set_progress(target, nullptr, nullptr);
    session.check(restored);
    for (const std::string &name : names)
      progress.report(out, "copied " + name);
    progress.finish(tablesCopied(names.size(), std::nullopt, directory, command.alias));
    return;
  }
  session.check(api.database_begin(target, 0));
  std::string current;
  try {
    std::vector<std::string> copied;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      current = names[i];
      const std::int64_t records = copyTableRecords(directory, command.alias, current, progress,
                                                    tableStage("restoring", current, i + 1, names.size()));
      copied.push_back("copied " + current + " (" + countText(records, Unit::Records) + ")");
      total += records;
    }
    current.clear();
    session.check(api.database_commit(target));
    for (const std::string &line : copied)
      progress.report(out, line);
    progress.finish(tablesCopied(names.size(), total, directory, command.alias));
  } catch (const std::exception &failure) {
    api.database_rollback(target);
    throw Exception(std::string(failure.what()) +
                    (current.empty() ? "" : ". The restore stopped at the table " + current) +
                    "; nothing was restored: every table is as it was");
  }
}

void adoptTable(const AdminCommand &command, std::ostream &out) {
  TSession &session = Session();
  dbe_database *database = session.database(command.alias); // starts the engine
  int added = 0;
  session.check(session.api().database_adopt_table(database, command.table.c_str(), &added));
  out << (added ? "adopted " + command.table + ": the engine writes it now\n"
                : command.table + " has what the engine needs already\n");
}

void upgradeDatabase(const AdminCommand &command, std::ostream &out) {
  TSession &session = Session();
  dbe_database *database = session.database(command.alias); // starts the engine
  int from = 0, to = 0;
  session.check(session.api().database_upgrade(database, &from, &to));
  // The database is not named: a URI given on the command line may hold a password.
  if (to == 0)
    out << "nothing to upgrade: the database keeps no objects of the engine's besides its tables\n";
  else if (from == to)
    out << "up to date: the engine's objects are of version " << to << '\n';
  else
    out << "upgraded the engine's objects from version " << from << " to " << to << '\n';
}

namespace {
// The entries of the engine's last failure after the first ones, joined.
std::string entriesFrom(TSession &session, int first) {
  std::string joined;
  const char *context = nullptr;
  int code = 0, native = 0;
  for (int number = first;
       session.api().error_entry(session.engine(), number, &code, &native, &context) == DBE_OK; ++number)
    joined += (joined.empty() ? "" : "; ") + std::string(context ? context : "");
  return joined;
}
} // namespace

bool checkDatabase(const AdminCommand &command, std::ostream &out, ProgressLine &progress) {
  TSession &session = Session();
  dbe_database *database = session.database(command.alias); // starts the engine
  const dbe_api &api = session.api();
  bool sound = true;
  const int found = api.database_check(database);
  if (found != DBE_OK && found != DBE_ERR_DAMAGED)
    session.raiseEngineError(found);
  // What the check tidied, or could not check, is told also when quiet: it is what a person must know.
  if (const std::string notes = api.database_check_notes(database); !notes.empty())
    progress.report(out, notes.substr(0, notes.size() - (notes.back() == '\n')), true);
  // Each problem of the database on a line of its own (a grant the role lacks, a restore half done).
  const char *context = nullptr;
  int code = 0, native = 0;
  for (int number = 1; found == DBE_ERR_DAMAGED &&
                       api.error_entry(session.engine(), number, &code, &native, &context) == DBE_OK;
       ++number) {
    sound = false;
    progress.report(out, context ? context : "", true);
  }
  const std::vector<std::string> names = tableNames(session, database);
  progress.begin("checking " + shownTarget(command.alias), static_cast<std::int64_t>(names.size()),
                 Unit::Tables);
  std::int64_t damaged = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int result = api.database_check_table(database, names[i].c_str());
    if (result != DBE_OK && result != DBE_ERR_DAMAGED)
      session.raiseEngineError(result);
    if (result == DBE_OK) {
      progress.report(out, names[i] + ": ok");
    } else {
      ++damaged;
      progress.report(out, names[i] + ": damaged: " + entriesFrom(session, 2), true);
    }
    progress.update(static_cast<std::int64_t>(i + 1));
  }
  sound = sound && damaged == 0;
  progress.finish(countText(static_cast<std::int64_t>(names.size()), Unit::Tables) + " of " +
                  shownTarget(command.alias) + " checked, " +
                  (damaged ? std::to_string(damaged) + " damaged" : std::string("all sound")) +
                  (found == DBE_ERR_DAMAGED ? ", the database itself not sound" : ""));
  return sound;
}
