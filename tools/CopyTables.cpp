#include "tools/Commands.h"
#include "tools/EngineTable.h"
#include "tools/ShownTarget.h"
#include "tools/TableCopy.h"

#include "data/Exceptions.h"
#include "data/Session.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// A column's kind in the declared types the engine takes for a new table.
std::string declaration(const dbe_column_info &column) {
  switch (column.kind) {
  case DBE_KIND_STRING: return "VARCHAR(" + std::to_string(column.size) + ")";
  case DBE_KIND_FIXEDCHAR: return "CHAR(" + std::to_string(column.size) + ")";
  case DBE_KIND_SMALLINT: return "SMALLINT";
  case DBE_KIND_INTEGER: return "INTEGER";
  case DBE_KIND_WORD: return "WORD";
  case DBE_KIND_LARGEINT: return "BIGINT";
  case DBE_KIND_FLOAT: return "FLOAT";
  case DBE_KIND_CURRENCY: return "CURRENCY";
  case DBE_KIND_DECIMAL:
    // Precision and scale are written only when known: 10 and 2 give "DECIMAL(10,2)", 10 and -1
    // give "DECIMAL(10)", and a precision of 0 gives plain "DECIMAL".
    if (column.precision <= 0)
      return "DECIMAL";
    return "DECIMAL(" + std::to_string(column.precision) +
           (column.scale >= 0 ? "," + std::to_string(column.scale) : "") + ")";
  case DBE_KIND_DATE: return "DATE";
  case DBE_KIND_TIME: return "TIME";
  case DBE_KIND_DATETIME: return "DATETIME";
  case DBE_KIND_BOOLEAN: return "BOOLEAN";
  case DBE_KIND_BLOB: return "BLOB";
  // A kind without a case is declared in the source column's own words.
  default: return column.declared_type;
  }
}

// The result points into the vector passed in and is valid only as long as that vector is; null
// when no index is the default.
const dbe_index_info *defaultIndex(const std::vector<dbe_index_info> &indexes) {
  for (const dbe_index_info &index : indexes)
    if (index.is_default)
      return &index;
  return nullptr;
}

// The column list that makes a table like the source: kinds, sizes,
// required columns and a one-column primary key.
std::string definitionOf(const std::string &table, const std::vector<dbe_column_info> &columns,
                         const std::vector<dbe_index_info> &indexes) {
  // The default index is taken as the primary key. It is written as a mark on its single column,
  // which is why a key of several columns is refused.
  const dbe_index_info *key = defaultIndex(indexes);
  if (key && key->column_count != 1)
    throw Exception("the primary key of " + table + " has several columns; such a table cannot be copied");
  std::string definition;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const dbe_column_info &column = columns[i];
    // A copy renumbering the storage's own numbers would break what refers to them.
    if (column.read_only)
      throw Exception("the column " + std::string(column.name) + " of " + table +
                      " is filled by the storage; its values cannot be copied");
    definition += (definition.empty() ? "" : ", ") + std::string(column.name) + " " + declaration(column);
    if (column.required)
      definition += " NOT NULL";
    // The index holds zero-based column positions. A required key column such as ID comes out as
    // "ID INTEGER NOT NULL PRIMARY KEY".
    if (key && key->columns[0] == static_cast<int>(i))
      definition += " PRIMARY KEY";
  }
  return definition;
}

std::string columnList(const dbe_index_info &index, const std::vector<dbe_column_info> &columns) {
  std::string list;
  // Turns positions back into names: positions 2 and 0 give the third column's name, a comma and
  // the first's. at() throws on a position outside the columns.
  for (int i = 0; i < index.column_count; ++i)
    list += (i ? "," : "") + std::string(columns.at(index.columns[i]).name);
  return list;
}

// The table with its key; its other indexes come with makeIndexes, once it
// holds its records: made whole at once, an index costs a fraction of one
// kept up record by record.
void makeLike(dbe_database *target, const std::string &table, const EngineTable &source) {
  TSession &session = Session();
  session.check(session.api().database_create_table(
      target, table.c_str(), definitionOf(table, source.columns(), source.indexes()).c_str()));
}

void makeIndexes(dbe_database *target, const std::string &table, const EngineTable &source) {
  TSession &session = Session();
  for (const dbe_index_info &index : source.indexes())
    if (!index.is_default)
      session.check(session.api().database_create_index(target, table.c_str(), index.name,
                                                        columnList(index, source.columns()).c_str()));
}

// A table replaced keeps its own definition: the source's columns must be its columns.
void expectSameColumns(const std::string &table, const EngineTable &source, const EngineTable &target) {
  // Equal counts are established first, and same stops the loop at the first difference, so
  // neither side is indexed past its end. Names must match exactly, in the same order; sizes and
  // required marks are not compared.
  bool same = source.columns().size() == target.columns().size();
  for (std::size_t i = 0; same && i < source.columns().size(); ++i)
    same = std::string(source.columns()[i].name) == target.columns()[i].name &&
           source.columns()[i].kind == target.columns()[i].kind;
  if (!same)
    throw Exception("the table " + table +
                    " of the target has other columns than the source's; it is left as it is");
}

// Both sides one database: by name, or one folder by two paths.
bool sameDatabase(const std::string &from, const std::string &to) {
  std::error_code notFolders;
  return from == to || std::filesystem::equivalent(from, to, notFolders);
}

} // namespace

// One table, its records in one transaction: all of them are stored, or none.
std::int64_t copyTableRecords(const std::string &from, const std::string &to, const std::string &table,
                              ProgressLine &progress, const std::string &doing) {
  dbe_database *target = Session().database(to);
  EngineTable source(from, table, DBE_OPEN_READ_ONLY);
  const bool exists = Session().api().database_table_path(target, table.c_str()) != nullptr;
  if (!exists)
    makeLike(target, table, source);
  EngineTable copy(to, table, DBE_OPEN_READ_WRITE);
  expectSameColumns(table, source, copy);
  std::int64_t records = 0;
  // The count only where a person reads it: it is one more question to the storage.
  progress.begin(doing, progress.onTerminal() ? std::optional(source.recordCount()) : std::nullopt,
                 ProgressLine::Unit::Records);
  copy.begin();
  try {
    if (exists)
      copy.removeAll();
    copy.bulkBegin();
    std::vector<dbe_value> values(source.columns().size());
    source.forEach([&](const dbe_record *record) {
      for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = source.value(record, static_cast<int>(i));
      copy.bulkPutValues(values);
      progress.update(++records);
    });
    copy.bulkEnd();
    // On a server in the records' transaction; a table file's indexes are
    // made by a connection of their own, which waits for that transaction's end.
    const bool oneTransaction = Session().api().database_spans_tables(target);
    if (!exists && oneTransaction)
      makeIndexes(target, table, source);
    copy.commit();
    if (!exists && !oneTransaction)
      makeIndexes(target, table, source);
  } catch (...) {
    copy.rollback();
    throw;
  }
  return records;
}

std::string tablesCopied(std::size_t count, std::optional<std::int64_t> records, const std::string &from,
                         const std::string &to) {
  return countText(static_cast<std::int64_t>(count), ProgressLine::Unit::Tables) +
         (records ? " (" + countText(*records, ProgressLine::Unit::Records) + ")" : "") + " copied from " +
         shownTarget(from) + " to " + shownTarget(to);
}

std::string tableStage(const std::string &doing, const std::string &table, std::size_t number,
                       std::size_t count) {
  return doing + " " + table +
         (count > 1 ? " (table " + std::to_string(number) + " of " + std::to_string(count) + ")" : "");
}

void copyTables(const AdminCommand &command, std::ostream &out, ProgressLine &progress) {
  // Each table would be emptied and filled from itself.
  if (sameDatabase(command.alias, command.target))
    throw Exception(shownTarget(command.alias) + " and " + shownTarget(command.target) +
                    " are the same database: there is nothing to copy");
  TSession &session = Session();
  dbe_database *source = session.database(command.alias);
  dbe_database *target = session.database(command.target);
  std::vector<std::string> tables = command.tables;
  if (tables.empty()) {
    const int count = session.api().database_table_count(source);
    if (count < 0)
      session.raiseEngineError(session.api().error_code(session.engine()));
    for (int number = 1; number <= count; ++number)
      tables.push_back(session.api().database_table_name(source, number));
  }
  // Refused before anything is copied: a run copies all the tables or is refused whole.
  if (!command.replace)
    for (const std::string &table : tables)
      if (session.api().database_table_path(target, table.c_str()))
        throw Exception("the table " + table + " exists in " + shownTarget(command.target) +
                        "; --replace puts the copy's records in place of its records");
  std::int64_t total = 0;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::int64_t records = copyTableRecords(command.alias, command.target, tables[i], progress,
                                                  tableStage("copying", tables[i], i + 1, tables.size()));
    progress.report(out,
                    "copied " + tables[i] + " (" + countText(records, ProgressLine::Unit::Records) + ")");
    total += records;
  }
  progress.finish(tablesCopied(tables.size(), total, command.alias, command.target));
}
