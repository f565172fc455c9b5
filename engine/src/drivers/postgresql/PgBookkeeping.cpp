/*
 * Keeps, in a schema of a PostgreSQL server, one counter for each table whose changes are counted,
 * along with the functions that move and read it. The version ties it together: found() reads it
 * through versionExpression(), install() compares it with the current one and writes it back as
 * the comment on the counters' table, and the two statement builders choose by it between calling
 * a function and touching the counters' table directly. install() works in the transaction of its
 * caller, while upgrade() opens one of its own and wraps install() in a lock. countChanges() needs
 * the trigger function, so install() has to come first.
 */
#include "drivers/postgresql/PgBookkeeping.h"

#include "EngineError.h"
#include "drivers/postgresql/PgConnection.h"
#include "drivers/postgresql/PgSchema.h"
#include "sql/Identifier.h"

namespace pgBookkeeping {
namespace {

// install() writes this text and versionExpression() matches it, so it may not change alone. With
// other words here, objects already marked 3 would no longer match and would be read as 2, since
// the body of their trigger function holds current_setting.
constexpr const char *kVersionComment = "dbengine objects, version ";
// The quote around the functions' bodies: no schema name may hold it.
constexpr const char *kBody = "$dbe_body$";
// What runs as the owner finds the server's own functions first, and
// nothing a caller's schema could put in the way.
constexpr const char *kOwnersRights = " SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS ";

std::string qualified(const std::string &schema, const std::string &name) {
  return quoteIdentifier(schema) + "." + quoteIdentifier(name);
}

std::string changes(const std::string &schema) { return qualified(schema, kChangesTable); }

// The schema's name stands inside the body through the qualified table name. Dollar quoting needs
// no escapes, but a name holding the closing mark would end the body early and leave the rest to
// be read as SQL.
std::string body(const std::string &schema, const std::string &text) {
  if (schema.find(kBody) != std::string::npos)
    throw EngineError(DBE_ERR_BAD_DEFINITION, "Schema: the name " + schema + " holds " + kBody);
  return kBody + text + kBody;
}

// The counter of the table whose oid the expression gives, moved by one.
std::string bumpSql(const std::string &schema, const std::string &tableOid) {
  // The first change inserts 1 and the next makes it 2. The alias c is needed: a bare counter in
  // DO UPDATE could mean the stored row or the proposed one, and the server refuses it as
  // ambiguous. The row stays locked until the transaction ends, so a second writer of the same
  // table waits here.
  return "INSERT INTO " + changes(schema) + " AS c (table_oid, counter) VALUES (" + tableOid +
         ", 1) ON CONFLICT (table_oid) DO UPDATE SET counter = c.counter + 1";
}

struct Found {
  int version = 0;
  std::string owner;
  bool owned = false; // the connecting role may act as the owner
};

Found found(PgConnection &connection, const std::string &schema) {
  // The empty one-row SELECT on the left of the join gives a row even where the schema has no
  // counters' table. The version is then 0 and the owner NULL, and the NULL in the third column
  // reads as empty text, so owned becomes false.
  PgResult row =
      connection.run("SELECT " + versionExpression("$1") +
                         ", pg_get_userbyid(c.relowner), pg_has_role(c.relowner, 'USAGE') "
                         "FROM (SELECT) AS one LEFT JOIN (pg_class c JOIN pg_namespace n ON n.oid = "
                         "c.relnamespace AND n.nspname = $1) ON c.relname = $2",
                     {schema, std::string(kChangesTable)});
  Found out;
  out.version = static_cast<int>(row.integer(0, 0));
  out.owner = row.isNull(0, 1) ? "" : row.text(0, 1);
  out.owned = row.text(0, 2) == "t";
  return out;
}

// Objects of a later engine are left alone; older ones are changed only by their owner.
void refuseUnlessUpgradable(const Found &objects, const std::string &schema) {
  if (objects.version > kCurrentVersion)
    throw EngineError(DBE_ERR_DRIVER, "The engine's objects in " + schema + " are of version " +
                                          std::to_string(objects.version) +
                                          ", made by a later engine; this one " + "knows version " +
                                          std::to_string(kCurrentVersion));
  // Version 0 passes both checks: there is nothing to own yet, and whoever runs install() becomes
  // the owner.
  if (objects.version > 0 && !objects.owned)
    throw EngineError(DBE_ERR_READ_ONLY, "The engine's objects in " + schema + " belong to the role " +
                                             objects.owner + ": that role brings them up to date " +
                                             "(dbengine upgrade)");
}

// Writes of the counters that earlier versions had a DBA grant to the
// roles that write the tables: only the owner writes them now.
void revokeWrites(PgConnection &connection, const std::string &schema) {
  connection.execute("REVOKE ALL ON " + changes(schema) + " FROM PUBLIC");
  // A role has one row here for each privilege, hence DISTINCT. Grantee 0 is PUBLIC, which has no
  // role name to revoke from and was dealt with by the statement before. SELECT is left to the
  // roles that were granted it.
  PgResult grantees =
      connection.run("SELECT DISTINCT pg_get_userbyid(a.grantee) FROM pg_class c JOIN pg_namespace n ON "
                     "n.oid = c.relnamespace "
                     "CROSS JOIN LATERAL aclexplode(c.relacl) a WHERE n.nspname = $1 AND c.relname = $2 "
                     "AND a.grantee NOT IN (0, c.relowner) AND a.privilege_type <> 'SELECT'",
                     {schema, std::string(kChangesTable)});
  for (int row = 0; row < grantees.rows(); ++row)
    connection.execute("REVOKE INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER ON " + changes(schema) +
                       " FROM " + quoteIdentifier(grantees.text(row, 0)));
}

void createFunctions(PgConnection &connection, const std::string &schema) {
  // The table's oid is appended to this name, so each table has its own mark in a transaction. The
  // mark is set local to the transaction and is undone with it, or with a savepoint rolled back,
  // just as the counter is.
  const std::string setting = std::string(kCountedSetting);
  // Once a transaction (a setting of the transaction remembers it): counted
  // for every statement, a transaction of many writes (an import, a
  // restore) would rewrite one row as often, each time dearer than the last.
  connection.execute("CREATE OR REPLACE FUNCTION " + qualified(schema, "dbe$count_change") +
                     "() RETURNS trigger LANGUAGE plpgsql" + kOwnersRights +
                     body(schema, " BEGIN IF current_setting('" + setting +
                                      "' || TG_RELID, true) = 't' THEN RETURN NULL; END IF; "
                                      "PERFORM set_config('" +
                                      setting + "' || TG_RELID, 't', true); " + bumpSql(schema, "TG_RELID") +
                                      "; RETURN NULL; END "));
  // A table that has no row yet reads as 0, so the caller gets a number before the first change
  // too.
  const std::string counter = qualified(schema, "dbe$counter");
  connection.execute("CREATE OR REPLACE FUNCTION " + counter +
                     "(oid) RETURNS bigint LANGUAGE plpgsql STABLE" + kOwnersRights +
                     body(schema, " BEGIN RETURN coalesce((SELECT c.counter FROM " + changes(schema) +
                                      " c WHERE c.table_oid = $1), 0); END "));
  // Only a table the engine counts: no caller fills the table with others.
  const std::string countWrite = qualified(schema, "dbe$count_write");
  // The check looks for a trigger by the name that countChanges() gives it; renaming the one
  // without the other would make this function return NULL for every table and count nothing.
  connection.execute(
      "CREATE OR REPLACE FUNCTION " + countWrite + "(oid) RETURNS bigint LANGUAGE plpgsql" + kOwnersRights +
      body(schema, " DECLARE counted bigint; BEGIN IF NOT EXISTS (SELECT FROM pg_trigger "
                   "WHERE tgrelid = $1 AND tgname = '" +
                       std::string(kChangesTable) + "') THEN RETURN NULL; END IF; " + bumpSql(schema, "$1") +
                       " RETURNING c.counter INTO counted; "
                       "RETURN counted; END "));
  // The trigger function is not in the grant, because firing a trigger asks no EXECUTE right of
  // the role that writes.
  connection.execute("GRANT EXECUTE ON FUNCTION " + counter + "(oid), " + countWrite + "(oid) TO PUBLIC");
}

} // namespace

std::string versionExpression(const std::string &schemaMark) {
  // Tried in order: the number in the table's comment ("dbengine objects, version 3" gives 3),
  // then the body of the trigger function (2 with current_setting in it, else 1), then 1 if that
  // function is missing. The outer coalesce gives 0 when there is no table.
  return "coalesce((SELECT coalesce(substring(obj_description(c.oid, 'pg_class') from '^" +
         std::string(kVersionComment) +
         "([0-9]+)$')::int, (SELECT CASE WHEN p.prosrc LIKE '%current_setting%' THEN 2 ELSE 1 END "
         "FROM pg_proc p WHERE p.pronamespace = c.relnamespace AND p.proname = 'dbe$count_change' LIMIT 1), "
         "1) "
         "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = " +
         schemaMark + " AND c.relname = '" + kChangesTable + "'), 0)";
}

std::string readCounterSql(int version, const std::string &schema, uint32_t tableOid) {
  const std::string oid = std::to_string(tableOid) + "::oid";
  if (version >= kThroughFunctions)
    return "SELECT " + qualified(schema, "dbe$counter") + "(" + oid + ")";
  return "SELECT counter FROM " + changes(schema) + " WHERE table_oid = " + oid;
}

std::string countWriteSql(int version, const std::string &schema, uint32_t tableOid) {
  const std::string oid = std::to_string(tableOid) + "::oid";
  // Older objects have no such function, so the same upsert is sent as a plain statement and needs
  // the caller's own rights on the counters' table.
  if (version >= kThroughFunctions)
    return "SELECT " + qualified(schema, "dbe$count_write") + "(" + oid + ")";
  return bumpSql(schema, oid) + " RETURNING counter";
}

void install(PgConnection &connection, const std::string &schema) {
  const Found objects = found(connection, schema);
  if (objects.version == kCurrentVersion)
    return;
  refuseUnlessUpgradable(objects, schema);
  // An existing table is kept with its counters; only rights, functions and comment are renewed on
  // an upgrade.
  connection.execute("CREATE TABLE IF NOT EXISTS " + changes(schema) +
                     " (table_oid oid PRIMARY KEY, counter bigint NOT NULL DEFAULT 0)");
  revokeWrites(connection, schema);
  createFunctions(connection, schema);
  // Written last, since this comment is what makes the next install() return early.
  connection.execute("COMMENT ON TABLE " + changes(schema) + " IS '" + kVersionComment +
                     std::to_string(kCurrentVersion) + "'");
}

void countChanges(PgConnection &connection, const std::string &schema, const std::string &table) {
  // A statement trigger, since TRUNCATE has no row triggers; it also fires for a statement that
  // changes no row. A second call for the same table fails, as the trigger's name is taken.
  connection.execute("CREATE TRIGGER " + quoteIdentifier(kChangesTable) +
                     " AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + qualified(schema, table) +
                     " FOR EACH STATEMENT EXECUTE FUNCTION " + qualified(schema, "dbe$count_change") + "()");
}

int upgrade(PgConnection &connection, const std::string &schema) {
  connection.execute("BEGIN");
  try {
    Found objects = found(connection, schema);
    if (objects.version > 0 && objects.version != kCurrentVersion) {
      // Refused before the lock is asked for, so that a role without ownership gets the engine's
      // message and not the server's complaint about rights.
      refuseUnlessUpgradable(objects, schema);
      // One upgrade at a time; the writers' counting waits for it a moment.
      connection.execute("LOCK TABLE " + changes(schema) + " IN SHARE ROW EXCLUSIVE MODE");
      // Another upgrade may have finished while this one waited for the lock. The version is read
      // again, and if it is now 3, install() does nothing and 3 is returned.
      objects = found(connection, schema);
      install(connection, schema);
    }
    const int from = objects.version;
    connection.execute("COMMIT");
    return from;
  } catch (const EngineError &) {
    // A failing ROLLBACK is swallowed so that the caller sees the first failure, not this one.
    try {
      connection.execute("ROLLBACK");
    } catch (const EngineError &) {
    }
    throw;
  }
}

} // namespace pgBookkeeping
