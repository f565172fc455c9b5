#pragma once
#include "Driver.h"

#include <cstdint>
#include <string>
#include <vector>

class PgConnection;
class PgResult;
struct PgStatement;

// The hidden column that gives a table's records their identity on the
// server. Its name holds a character no column the engine creates may hold.
inline constexpr const char *kIdentityColumn = "dbe$id";
// The per-table change counters kept by a statement trigger the engine installs.
inline constexpr const char *kChangesTable = "dbe$changes";
// The prefix of the transaction's setting, followed by the table's oid, that
// says the transaction's change of the table is counted already: the trigger
// then counts it no more.
inline constexpr const char *kCountedSetting = "dbe.counted_";

// What the engine knows of one table of a server database.
struct PgSchema {
  uint32_t oid = 0;
  std::string schema;             // the namespace the table is in
  std::string table;              // its real name
  std::vector<ColumnDef> columns; // without the identity column
  std::vector<IndexDef> indexes;
  bool hasIdentity = false;
  bool countsChanges = false; // the change trigger is installed
  bool writable = false;      // the connecting role may insert, update and delete
  int bookkeeping = 0;        // the version of the engine's objects in the schema (PgBookkeeping.h)
};

// Reads a table of the connection's current schema by its real name;
// DBE_ERR_TABLE_NOT_FOUND when it is gone.
PgSchema readPgSchema(PgConnection &connection, const std::string &schema, const std::string &table);
// The same in parts, so that other statements travel with them: the
// statements ($1 the schema, $2 the table's real name), and the schema
// from their results.
std::vector<PgStatement> pgSchemaStatements(const std::string &schema, const std::string &table);
PgSchema pgSchemaOf(const std::string &schema, const std::string &table,
                    const std::vector<PgResult> &results);
