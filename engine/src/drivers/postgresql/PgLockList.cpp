#include "drivers/postgresql/PgLockList.h"

#include "drivers/postgresql/PgConnection.h"
#include "drivers/postgresql/PgSchema.h"
#include "sql/Identifier.h"

#include <map>
#include <optional>

namespace {
// A record lock's second number is the identity's low 32 bits (objid, which
// the server shows unsigned); the session's last change of state is as old
// as the lock at most, since taking it was a statement of that session's.
constexpr const char *kHeldLocks =
    "SELECT c.relname, l.objid::int8, coalesce(a.application_name, ''), "
    "coalesce(to_char(a.state_change, 'YYYY-MM-DD HH24:MI:SSOF'), ''), l.pid "
    "FROM pg_locks l JOIN pg_class c ON c.oid = l.classid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace AND n.nspname = $1 "
    "LEFT JOIN pg_stat_activity a ON a.pid = l.pid "
    "WHERE l.locktype = 'advisory' AND l.objsubid = 2 AND l.granted AND c.relkind IN ('r', 'p') "
    "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
    "ORDER BY c.relname COLLATE \"C\", l.objid, l.pid";

// "column=value, ..." of the key columns as their texts, "NULL" for a blank.
std::string keyText(const std::vector<std::string> &names, const PgResult &values, int row) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    const int column = static_cast<int>(i) + 1;
    text +=
        (i ? ", " : "") + names[i] + "=" + (values.isNull(row, column) ? "NULL" : values.text(row, column));
  }
  return text;
}

// The key texts of one table's locked records by identity; a record gone
// since keeps its identity as its key. None for a table without the
// engine's identity, whose locks are another program's own.
std::optional<std::map<int64_t, std::string>> keysOf(PgConnection &connection, const std::string &schema,
                                                     const std::string &table,
                                                     const std::vector<int64_t> &identities) {
  const PgSchema found = readPgSchema(connection, schema, table);
  if (!found.hasIdentity)
    return std::nullopt;
  std::vector<std::string> names;
  for (const IndexDef &index : found.indexes)
    if (index.isDefault)
      for (int column : index.columns)
        names.push_back(found.columns[column].name);
  std::map<int64_t, std::string> keys;
  for (int64_t identity : identities)
    keys[identity] = std::string(kIdentityColumn) + "=" + std::to_string(identity);
  if (names.empty())
    return keys;
  std::string select = "SELECT " + quoteIdentifier(kIdentityColumn);
  for (const std::string &name : names)
    select += ", " + quoteIdentifier(name) + "::text";
  std::string list;
  for (int64_t identity : identities)
    list += (list.empty() ? "{" : ",") + std::to_string(identity);
  PgResult values =
      connection.run(select + " FROM " + quoteIdentifier(schema) + "." + quoteIdentifier(table) + " WHERE " +
                         quoteIdentifier(kIdentityColumn) + " = ANY($1::int8[])",
                     {list + "}"});
  for (int row = 0; row < values.rows(); ++row)
    keys[values.integer(row, 0)] = keyText(names, values, row);
  return keys;
}
} // namespace

std::vector<HeldRecordLock> pgRecordLocks(PgConnection &connection, const std::string &schema) {
  PgResult held = connection.run(kHeldLocks, {schema});
  std::map<std::string, std::vector<int64_t>> identities; // of each table
  for (int row = 0; row < held.rows(); ++row)
    identities[held.text(row, 0)].push_back(held.integer(row, 1));
  std::map<std::string, std::optional<std::map<int64_t, std::string>>> keys;
  for (const auto &[table, ids] : identities)
    keys[table] = keysOf(connection, schema, table, ids);
  std::vector<HeldRecordLock> locks;
  for (int row = 0; row < held.rows(); ++row) {
    const std::string table = held.text(row, 0);
    if (keys[table])
      locks.push_back({table, (*keys[table])[held.integer(row, 1)], held.text(row, 2), held.text(row, 3),
                       held.integer(row, 4)});
  }
  return locks;
}
