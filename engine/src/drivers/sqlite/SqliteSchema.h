#pragma once
#include "Driver.h"

#include <string>
#include <vector>

struct sqlite3;

// The description of a table file's table: its real name (the file's stem
// matched ignoring case), columns and usable indexes.
struct SqliteSchema {
  std::string table;
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;
};

// Reads the schema of the table named like stem; DBE_ERR_NOT_A_TABLE when
// the file holds no such table or is no table file at all.
SqliteSchema readSqliteSchema(sqlite3 *db, const std::string &stem);
