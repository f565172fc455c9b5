#pragma once
#include "Driver.h"

#include <string>
#include <vector>

struct sqlite3;

// The description of a table file's table: its real name (the file's stem
// matched ignoring case), columns and usable indexes, and how its SQL
// names the row identity.
struct SqliteSchema {
  std::string table;
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;
  // The name that reaches the row id: the first of rowid, _rowid_ and oid
  // that no column takes (a column of that name hides the row id), else an
  // INTEGER PRIMARY KEY column, which is the row id itself.
  std::string rowid = "rowid";
  // Every such name is a column's and no column is the row id: the rows
  // can be read (by the column named rowid) but no write can be aimed at
  // one row, so the table is only read.
  bool rowidHidden = false;
  // A table without row ids: its records are known by their primary key,
  // and rowid above is the SQL of the identity made from it.
  bool withoutRowid = false;
};

// Reads the schema of the table named like stem, or of the file's only
// table whatever its name; DBE_ERR_NOT_A_TABLE when the file holds no such
// table (naming the tables it holds) or is no table file at all.
SqliteSchema readSqliteSchema(sqlite3 *db, const std::string &stem);
