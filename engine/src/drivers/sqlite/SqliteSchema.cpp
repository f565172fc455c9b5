#include "drivers/sqlite/SqliteSchema.h"

#include "EngineError.h"
#include "drivers/sqlite/SqliteRowIdentity.h"
#include "drivers/sqlite/SqliteStatement.h"
#include "DeclaredType.h"
#include "sql/Identifier.h"

#include <algorithm>
#include <cctype>

namespace {
bool containsWordIgnoringCase(std::string text, const std::string &word) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text.find(word) != std::string::npos;
}

// Whether a column of this declared type gives back a text written into it
// unchanged: SQLite's text affinity (a type naming CHAR, CLOB or TEXT) and
// the affinity of a column without a type do; the numeric affinities turn a
// text that reads as a number into that number.
bool keepsText(const std::string &declared) {
  if (declared.empty())
    return true;
  if (containsWordIgnoringCase(declared, "INT"))
    return false;
  for (const char *word : {"CHAR", "CLOB", "TEXT", "BLOB"})
    if (containsWordIgnoringCase(declared, word))
      return true;
  return false;
}

// Only a key column declared exactly INTEGER stands for the row id.
bool isRowIdAlias(const std::string &declared) {
  std::string upper = declared;
  for (char &c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "INTEGER";
}

bool sameNameIgnoringCase(const std::string &a, const std::string &b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

struct TableEntry {
  std::string name;
  bool withoutRowid = false;
};

// The table named like the stem (letter case aside), or else the only table
// of the file. SQLite's own tables (sqlite_sequence ...) are none of the file's.
TableEntry findTable(sqlite3 *db, const std::string &stem) {
  SqliteStatement list(db, "SELECT name, wr FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name = ?1 DESC, "
                           "name = ?1 COLLATE NOCASE DESC, name");
  StatementScope scope(list);
  list.bindText(1, stem);
  std::vector<TableEntry> tables;
  while (list.step())
    tables.push_back({list.text(0), list.integer(1) != 0});
  if (tables.empty())
    throw EngineError(DBE_ERR_NOT_A_TABLE, "Table: " + stem);
  if (tables.size() == 1 || sameNameIgnoringCase(tables.front().name, stem))
    return tables.front();
  std::string names;
  for (const TableEntry &table : tables)
    names += (names.empty() ? "" : ", ") + table.name;
  throw EngineError(DBE_ERR_NOT_A_TABLE, {{DBE_ERR_NOT_A_TABLE, 0, "Table: " + stem},
                                          {DBE_ERR_NOT_A_TABLE, 0,
                                           "The file holds no table " + stem + " but the tables " + names}});
}

constexpr const char *kRowidNames[] = {"rowid", "_rowid_", "oid"};

std::vector<ColumnDef> readColumns(sqlite3 *db, const TableEntry &table, std::vector<int> &primaryKey) {
  SqliteStatement info(db,
                       "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1)");
  StatementScope scope(info);
  info.bindText(1, table.name);
  std::vector<ColumnDef> columns;
  std::vector<std::pair<int, int>> keyParts; // (position in key, column)
  while (info.step()) {
    ColumnDef column;
    column.name = info.text(0);
    column.declaredType = info.text(1);
    DeclaredType declared = declaredType(column.declaredType);
    column.kind = declared.kind;
    column.size = declared.size;
    column.precision = declared.precision;
    column.scale = declared.scale;
    column.textExact = keepsText(column.declaredType);
    bool hasDefault = !info.isNull(3);
    column.required = info.integer(2) != 0 && !hasDefault;
    column.hasDefault = hasDefault;
    int hidden = static_cast<int>(info.integer(5));
    column.readOnly = hidden == 2 || hidden == 3;
    if (info.integer(4) > 0)
      keyParts.emplace_back(static_cast<int>(info.integer(4)), static_cast<int>(columns.size()));
    columns.push_back(column);
  }
  std::sort(keyParts.begin(), keyParts.end());
  for (auto [position, column] : keyParts)
    primaryKey.push_back(column);
  // INTEGER PRIMARY KEY, with or without AUTOINCREMENT: the row id itself,
  // given by the storage when a new record leaves it blank.
  if (primaryKey.size() == 1 && !table.withoutRowid) {
    ColumnDef &key = columns[primaryKey[0]];
    if (isRowIdAlias(key.declaredType)) {
      key.kind = DBE_KIND_AUTOINC;
      key.readOnly = true;
      key.required = false;
    }
  }
  return columns;
}

std::vector<int> indexColumns(sqlite3 *db, const std::string &index, bool &usable) {
  SqliteStatement info(db, "SELECT cid FROM pragma_index_info(?1) ORDER BY seqno");
  StatementScope scope(info);
  info.bindText(1, index);
  std::vector<int> columns;
  while (info.step()) {
    int cid = static_cast<int>(info.integer(0));
    if (cid < 0)
      usable = false; // an expression or the row id: no column order to walk
    columns.push_back(cid);
  }
  return columns;
}

// pragma_index_info counts table columns without hidden ones the same way
// table_xinfo does for ordinary tables, so cid is the column number.
std::vector<IndexDef> readIndexes(sqlite3 *db, const TableEntry &table, const std::vector<int> &primaryKey) {
  SqliteStatement list(db,
                       "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1) ORDER BY seq");
  StatementScope scope(list);
  list.bindText(1, table.name);
  std::vector<IndexDef> indexes;
  bool hasKeyIndex = false;
  while (list.step()) {
    std::string name = list.text(0);
    std::string origin = list.text(2);
    if (list.integer(3) != 0 || origin == "u")
      continue; // partial indexes lack rows; constraint indexes have no name to ask for
    bool usable = true;
    IndexDef index;
    index.columns = indexColumns(db, name, usable);
    if (!usable)
      continue;
    index.unique = list.integer(1) != 0;
    index.isDefault = origin == "pk";
    index.name = index.isDefault ? "" : name;
    hasKeyIndex = hasKeyIndex || index.isDefault;
    indexes.push_back(index);
  }
  if (!hasKeyIndex && !primaryKey.empty()) // INTEGER PRIMARY KEY: the row id order
    indexes.insert(indexes.begin(), IndexDef{"", primaryKey, true, true});
  std::stable_partition(indexes.begin(), indexes.end(), [](const IndexDef &i) { return i.isDefault; });
  return indexes;
}

void chooseRowidName(SqliteSchema &schema, const std::vector<int> &primaryKey) {
  if (schema.withoutRowid) {
    std::vector<std::string> key;
    for (int column : primaryKey)
      key.push_back(quoteIdentifier(schema.columns[column].name));
    schema.rowid = rowIdentityOf(key);
    return;
  }
  auto taken = [&](const std::string &name) {
    return std::any_of(schema.columns.begin(), schema.columns.end(),
                       [&](const ColumnDef &column) { return sameNameIgnoringCase(column.name, name); });
  };
  for (const char *name : kRowidNames) {
    if (!taken(name)) {
      schema.rowid = name;
      return;
    }
  }
  // A column declared exactly INTEGER PRIMARY KEY is the row id under its own name.
  if (primaryKey.size() == 1 && isRowIdAlias(schema.columns[primaryKey[0]].declaredType)) {
    schema.rowid = quoteIdentifier(schema.columns[primaryKey[0]].name);
    return;
  }
  schema.rowidHidden = true;
}
} // namespace

SqliteSchema readSqliteSchema(sqlite3 *db, const std::string &stem) {
  TableEntry table = findTable(db, stem);
  SqliteSchema schema;
  schema.table = table.name;
  schema.withoutRowid = table.withoutRowid;
  std::vector<int> primaryKey;
  schema.columns = readColumns(db, table, primaryKey);
  schema.indexes = readIndexes(db, table, primaryKey);
  chooseRowidName(schema, primaryKey);
  return schema;
}
