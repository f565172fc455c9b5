/*
 * Serves the tables of one PostgreSQL schema to the engine: it finds, opens, creates, adopts,
 * indexes and checks them. The constructor connects and fixes the schema, and later statements go
 * through that one connection, which opened tables share. Names from callers lose their extension
 * and are matched against the catalog before they are quoted into SQL. Creating and adopting a
 * table also add the identity column and the change counting, in a transaction, so that a failure
 * leaves no half-made table. Server errors about a definition are wrapped in the engine's own
 * codes.
 */
#include "drivers/postgresql/PostgresDriver.h"

#include "EngineError.h"
#include "TableDefinition.h"
#include "drivers/postgresql/PgBookkeeping.h"
#include "drivers/postgresql/PgConnection.h"
#include "drivers/postgresql/PgError.h"
#include "drivers/postgresql/PgRoleCheck.h"
#include "drivers/postgresql/PgLockList.h"
#include "drivers/postgresql/PgSchema.h"
#include "drivers/postgresql/PgTable.h"
#include "drivers/postgresql/PgTransportWarning.h"
#include "sql/Identifier.h"
#include "text/CaseFold.h"

#include <libpq-fe.h>

#include <algorithm>
#include <strings.h>

namespace {
// "NAIM.DB" -> "NAIM": an extension names a table file, which a server has not.
std::string withoutExtension(const std::string &table) {
  // Just the last extension goes, "A.B.DB" to "A.B", and a dot in first place is part of the name.
  auto dot = table.rfind('.');
  return dot == std::string::npos || dot == 0 ? table : table.substr(0, dot);
}

// The server's type for a column's kind: text compared in the byte order of
// UTF-8, the unsigned word and currency as domains of this database.
std::string serverType(const ColumnSpec &column) {
  // The names word and currency carry no schema, so the server finds them through the search_path;
  // createDomains must have made them before a CREATE TABLE uses them.
  switch (column.kind) {
  case DBE_KIND_STRING: return "varchar(" + std::to_string(column.size) + ") COLLATE \"C\"";
  case DBE_KIND_FIXEDCHAR: return "char(" + std::to_string(column.size) + ") COLLATE \"C\"";
  case DBE_KIND_SMALLINT: return "smallint";
  case DBE_KIND_WORD: return "word";
  case DBE_KIND_FLOAT: return "double precision";
  case DBE_KIND_CURRENCY: return "currency";
  case DBE_KIND_LARGEINT: return "bigint";
  case DBE_KIND_DECIMAL:
    // Precision 10 with scale 2 gives numeric(10, 2), and a negative scale counts as 0. Without a
    // precision the column is a numeric without limits.
    return column.precision > 0 ? "numeric(" + std::to_string(column.precision) + ", " +
                                      std::to_string(std::max(column.scale, 0)) + ")"
                                : "numeric";
  case DBE_KIND_DATE: return "date";
  case DBE_KIND_TIME: return "time(0)";
  case DBE_KIND_DATETIME: return "timestamp(0)";
  case DBE_KIND_BOOLEAN: return "boolean";
  case DBE_KIND_BLOB: return "bytea";
  default: return column.autoIncrement ? "integer GENERATED ALWAYS AS IDENTITY" : "integer";
  }
}

bool isText(dbe_kind kind) { return kind == DBE_KIND_STRING || kind == DBE_KIND_FIXEDCHAR; }
} // namespace

bool PostgresDriver::serves(const std::string &target) const {
  // 13 and 11 are the lengths of the two prefixes, so whatever follows "://" plays no part in the
  // choice.
  return strncasecmp(target.c_str(), "postgresql://", 13) == 0 ||
         strncasecmp(target.c_str(), "postgres://", 11) == 0;
}

std::unique_ptr<DatabaseDriver> PostgresDriver::openDatabase(const std::string &target) {
  return std::make_unique<PgDatabase>(target);
}

bool PostgresDriver::holdsSecret(const std::string &uri) const {
  char *error = nullptr;
  // Letting libpq parse the URI finds the password both before the host (user:password@) and among
  // the parameters (?password=). An empty one does not count.
  PQconninfoOption *options = PQconninfoParse(uri.c_str(), &error);
  PQfreemem(error);
  if (!options)
    return false;
  bool holds = false;
  for (PQconninfoOption *option = options; option->keyword; ++option)
    if (std::string(option->keyword) == "password" && option->val && *option->val)
      holds = true;
  PQconninfoFree(options);
  return holds;
}

std::string PostgresDriver::warningFor(const std::string &uri) const { return transportWarning(uri); }

PgDatabase::PgDatabase(const std::string &uri) : connection_(std::make_shared<PgConnection>(uri)) {
  // current_schema() is the first schema of the search_path that exists and may be used, and null
  // when there is none. It is asked once, and the methods below keep to that answer.
  PgResult schema = connection_->run("SELECT current_schema()");
  if (schema.rows() == 0 || schema.isNull(0, 0))
    // The server leaves out of the path a schema the role may not use.
    throw EngineError(DBE_ERR_DIRECTORY, "Schema: the search_path names no schema of the database that this "
                                         "role may use (GRANT USAGE ON SCHEMA lets it)");
  schema_ = schema.text(0, 0);
}

std::string PgDatabase::qualified(const std::string &name) const {
  // Both parts are quoted, so the server keeps their letter case. The name must already be spelled
  // as the server has it, which is why callers get it from existingName first, unless they are
  // making the object.
  return quoteIdentifier(schema_) + "." + quoteIdentifier(name);
}

std::vector<HeldRecordLock> PgDatabase::recordLocks() { return pgRecordLocks(*connection_, schema_); }

std::vector<std::string> PgDatabase::tableNames() {
  // Ordinary ('r') and partitioned ('p') tables are listed, so views and foreign tables are not
  // seen by the engine; nor is the bookkeeping's own table. Byte order makes the list the same
  // whatever the database's collation, and realName depends on that order.
  PgResult names =
      connection_->run("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') AND c.relname <> $2 "
                       "ORDER BY c.relname COLLATE \"C\"",
                       {schema_, std::string(kChangesTable)});
  std::vector<std::string> out;
  for (int row = 0; row < names.rows(); ++row)
    out.push_back(names.text(row, 0));
  return out;
}

std::optional<std::string> PgDatabase::realName(const std::string &table) {
  std::string wanted = withoutExtension(table);
  if (wanted.empty())
    return std::nullopt;
  std::optional<std::string> match;
  // The whole list may have to be read, since an exact name can come after one that differs in
  // case. With tables "NAIM" and "Naim", "Naim" finds itself, while "naim" gets "NAIM", the first
  // in byte order.
  for (const std::string &name : tableNames()) {
    if (name == wanted)
      return name; // the exact spelling first
    if (!match && utf8::foldCase(name) == utf8::foldCase(wanted))
      match = name;
  }
  return match;
}

std::string PgDatabase::existingName(const std::string &table) {
  auto name = realName(table);
  if (!name)
    throw EngineError(DBE_ERR_TABLE_NOT_FOUND, "Table: " + schema_ + "." + withoutExtension(table));
  return *name;
}

std::optional<std::string> PgDatabase::find(const std::string &table) {
  auto name = realName(table);
  return name ? std::optional<std::string>(schema_ + "." + *name) : std::nullopt;
}

// The name as given is mostly the table's real name: its schema, and the
// rights on it with it, are read by that name in one round trip, and only
// a name spelled otherwise (another letter case) needs the names of the tables.
std::unique_ptr<TableDriver> PgDatabase::open(const std::string &table, bool readOnly) {
  std::string name = withoutExtension(table);
  std::vector<PgResult> results = connection_->runAll(pgSchemaStatements(schema_, name));
  // A null here means that the schema statements found no table of this name. existingName then
  // gives the real spelling, or throws when no table matches in any letter case, and the
  // statements are run again with it.
  if (results.front().isNull(0, 0)) {
    name = existingName(table);
    results = connection_->runAll(pgSchemaStatements(schema_, name));
  }
  PgSchema schema = pgSchemaOf(schema_, name, results);
  // Tested before the rights, so that a table lacking the identity column gets the message that
  // says how to add it. Such a table can still be opened read-only.
  if (!schema.hasIdentity && !readOnly)
    throw EngineError(DBE_ERR_READ_ONLY, "Table: " + schema_ + "." + schema.table +
                                             " has no record identity column; dbengine adopt adds it");
  if (!readOnly && !schema.writable)
    throw EngineError(DBE_ERR_READ_ONLY, "Table: " + schema_ + "." + schema.table);
  return std::make_unique<PgTable>(connection_, std::move(schema), readOnly);
}

void PgDatabase::createDomains() {
  const std::pair<const char *, const char *> domains[] = {
      {"word", "integer CHECK (VALUE BETWEEN 0 AND 65535)"},
      // An amount of money is kept as the engine holds it, a 64-bit float, so
      // that both drivers store and give back the same number.
      {"currency", "double precision"},
  };
  for (const auto &[name, definition] : domains) {
    // A domain that is already there is kept as it is; its definition is not compared with the one
    // above.
    PgResult exists = connection_->run("SELECT count(*) FROM pg_type t JOIN pg_namespace n ON n.oid = "
                                       "t.typnamespace WHERE n.nspname = $1 AND t.typname = $2",
                                       {schema_, std::string(name)});
    if (exists.integer(0, 0) > 0)
      continue;
    try {
      connection_->execute("CREATE DOMAIN " + qualified(name) + " AS " + definition);
    } catch (const EngineError &) {
      // Another program made it at the same moment; it is there either way.
      PgResult again = connection_->run("SELECT count(*) FROM pg_type t JOIN pg_namespace n ON n.oid = "
                                        "t.typnamespace WHERE n.nspname = $1 AND t.typname = $2",
                                        {schema_, std::string(name)});
      // Still not there means that the CREATE failed for a reason of its own, such as a missing
      // right on the schema, and that first error goes on to the caller.
      if (again.integer(0, 0) == 0)
        throw;
    }
  }
}

void PgDatabase::createTable(const std::string &name, const std::vector<ColumnSpec> &columns) {
  std::string table = withoutExtension(name);
  if (!isValidName(table))
    throw EngineError(DBE_ERR_BAD_DEFINITION, "Table: " + name);
  // The search ignores letter case, so "Naim" is refused while "NAIM" exists, although the server
  // would take both.
  if (realName(table))
    throw EngineError(DBE_ERR_TABLE_EXISTS, "Table: " + schema_ + "." + table);
  std::string sql = "CREATE TABLE " + qualified(table) + " (";
  std::string primaryKey;
  for (const auto &column : columns) {
    sql += quoteIdentifier(column.name) + " " + serverType(column);
    if (column.notNull)
      sql += " NOT NULL";
    // The default goes in as it stands, so it must already be an SQL expression, with the quotes
    // of a text included.
    if (column.defaultValue)
      sql += " DEFAULT " + *column.defaultValue;
    // A separator can follow each column, the last one too, because the identity column comes
    // after them all.
    sql += ", ";
    if (column.primaryKey)
      primaryKey = quoteIdentifier(column.name);
  }
  // UNIQUE gives the identity an index of its own and leaves the primary key free for a column of
  // the caller's.
  sql += quoteIdentifier(kIdentityColumn) + " bigint GENERATED ALWAYS AS IDENTITY UNIQUE";
  if (!primaryKey.empty())
    sql += ", PRIMARY KEY (" + primaryKey + ")";
  sql += ")";
  // Inside the database's own transaction the table is part of its change.
  const bool own = !connection_->holdsTransaction();
  try {
    // Done before BEGIN: when two programs make a domain at once, the loser's error would abort an
    // open transaction, and the second look in createDomains would fail with it. Domains made here
    // therefore stay even if the table is rolled back.
    createDomains();
    if (own)
      connection_->execute("BEGIN");
    pgBookkeeping::install(*connection_, schema_);
    connection_->execute(sql);
    pgBookkeeping::countChanges(*connection_, schema_, table);
    if (own)
      connection_->execute("COMMIT");
  } catch (const EngineError &error) {
    // A failing ROLLBACK is dropped so that the caller hears of the error that caused it. When the
    // transaction is not this method's own, its end is left to whoever began it.
    try {
      if (own)
        connection_->execute("ROLLBACK");
    } catch (const EngineError &) {
    }
    if (failsConnection(error.code()))
      throw; // the connection, not the definition
    // The last entry, the innermost cause, is kept behind the engine's code for a bad definition.
    throw EngineError(DBE_ERR_BAD_DEFINITION, {{DBE_ERR_BAD_DEFINITION, 0, ""}, error.entries().back()});
  }
}

// The identity column and the change counting a table of the engine's own
// has, added in one transaction; the records get their identities in the
// order the server keeps them.
bool PgDatabase::adoptTable(const std::string &name) {
  std::string table = existingName(name);
  PgSchema schema = readPgSchema(*connection_, schema_, table);
  // A table that has both parts is left alone, so adopting it twice does no harm; the answer tells
  // whether anything was added. A table with just one of the two gets the other.
  if (schema.hasIdentity && schema.countsChanges)
    return false;
  try {
    connection_->execute("BEGIN");
    // The server gives existing rows their numbers by rewriting the table, and holds it locked
    // against readers and writers until the COMMIT. On a large table this can take long.
    if (!schema.hasIdentity)
      connection_->execute("ALTER TABLE " + qualified(table) + " ADD COLUMN " +
                           quoteIdentifier(kIdentityColumn) + " bigint GENERATED ALWAYS AS IDENTITY UNIQUE");
    if (!schema.countsChanges) {
      pgBookkeeping::install(*connection_, schema_);
      pgBookkeeping::countChanges(*connection_, schema_, table);
    }
    connection_->execute("COMMIT");
  } catch (const EngineError &) {
    // The inner catch keeps a failed ROLLBACK from replacing the error being handled, which the
    // throw below passes on unchanged.
    try {
      connection_->execute("ROLLBACK");
    } catch (const EngineError &) {
    }
    throw;
  }
  return true;
}

void PgDatabase::createIndex(const std::string &name, const std::string &index,
                             const std::vector<std::string> &columns) {
  std::string table = existingName(name);
  PgSchema schema = readPgSchema(*connection_, schema_, table);
  // Each column as the orders compare it, then the identity that breaks
  // ties, so that a seek of the engine's keyset reads the index in order.
  std::string terms;
  for (const auto &wanted : columns) {
    const ColumnDef *found = nullptr;
    for (const auto &column : schema.columns)
      if (strcasecmp(column.name.c_str(), wanted.c_str()) == 0)
        found = &column;
    if (!found)
      throw EngineError(DBE_ERR_BAD_DEFINITION, {{DBE_ERR_BAD_DEFINITION, 0, "Index: " + index},
                                                 {DBE_ERR_DRIVER, 0, "no such column: " + wanted}});
    // An ascending index of PostgreSQL puts nulls last, so a column that may be blank needs NULLS
    // FIRST to match the engine's orders. For NAME, a text that may be blank, and NUMBER, an
    // integer never blank, the terms are "NAME" COLLATE "C" NULLS FIRST, "NUMBER", and then the
    // identity.
    terms += quoteIdentifier(found->name) + (isText(found->kind) ? " COLLATE \"C\"" : "") +
             (found->neverBlank ? "" : " NULLS FIRST") + ", ";
  }
  // The loop leaves ", " at the end: the identity follows it, or, without one, those two
  // characters are cut off.
  if (schema.hasIdentity)
    terms += quoteIdentifier(kIdentityColumn);
  else
    terms.resize(terms.size() - 2);
  try {
    // Index names share one namespace in a schema, so the table's name goes in front: BYNAME of
    // NAIM becomes NAIM$BYNAME and does not meet a BYNAME of another table.
    connection_->execute("CREATE INDEX " + quoteIdentifier(table + "$" + index) + " ON " + qualified(table) +
                         " (" + terms + ")");
  } catch (const EngineError &error) {
    throw EngineError(DBE_ERR_BAD_DEFINITION,
                      {{DBE_ERR_BAD_DEFINITION, 0, "Index: " + index}, error.entries().back()});
  }
}

void PgDatabase::begin(bool readOnly) {
  // One snapshot for every statement of the transaction, so that a pair of
  // changes another program commits together is read whole or not at all.
  connection_->holdTransaction(readOnly);
}

// The flag tells the connection how to end the transaction that begin holds: true keeps the
// changes, false drops them.
void PgDatabase::commit() { connection_->releaseTransaction(true); }

void PgDatabase::rollback() { connection_->releaseTransaction(false); }

PgDatabase::IndexChecker PgDatabase::indexChecker() {
  // amcheck can be installed in any schema, so its place is read from the catalog. The function's
  // name comes back already quoted, ready for checkTable to put into a statement. In each answer
  // one of the two fields is filled and the other empty.
  PgResult installed = connection_->run(
      "SELECT quote_ident(n.nspname) || '.bt_index_check', "
      "has_function_privilege(quote_ident(n.nspname) || '.bt_index_check(regclass)', 'EXECUTE') "
      "FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace WHERE e.extname = 'amcheck'");
  if (installed.rows() > 0 && installed.text(0, 1) == "t")
    return {installed.text(0, 0), ""};
  if (installed.rows() > 0)
    return {"", "This role may not run the server's index checks: GRANT EXECUTE ON FUNCTION " +
                    installed.text(0, 0) + "(regclass) TO " +
                    connection_->run("SELECT current_user").text(0, 0) + " allows it"};
  // Reached when the extension is not in this database. Whether the server could offer it decides
  // if the advice is to create it or just to say that it is missing.
  PgResult available =
      connection_->run("SELECT count(*) FROM pg_available_extensions WHERE name = 'amcheck'");
  if (available.integer(0, 0) > 0)
    return {"",
            "The server's index checks (the extension amcheck) are not installed in this database: a role "
            "that may create extensions there installs them with CREATE EXTENSION amcheck"};
  return {"", "The server has no index checks (the extension amcheck is not installed on it)"};
}

PgDatabase::Upgrade PgDatabase::upgrade() {
  const int from = pgBookkeeping::upgrade(*connection_, schema_);
  // A 0 from the bookkeeping is passed on as both versions, so that no step up to the current
  // version is reported.
  return {from, from == 0 ? 0 : pgBookkeeping::kCurrentVersion};
}

DatabaseCheck PgDatabase::checkDatabase() {
  DatabaseCheck check = checkRole(*connection_, schema_);
  // Missing index checks are a note on the database, given once with the reason; checkTable leaves
  // its own checks out without a word.
  if (IndexChecker checker = indexChecker(); checker.function.empty())
    check.notes.push_back(checker.unavailable + "; the indexes were checked for what the engine needs only");
  if (std::string warning = transportWarning(connection_->uri()); !warning.empty())
    check.notes.push_back("Warning: " + warning);
  return check;
}

std::vector<std::string> PgDatabase::checkTable(const std::string &name, std::string &location) {
  const std::string table = existingName(name);
  // Set before the checks, so the caller has the table's full name even if a later query throws.
  location = schema_ + "." + table;
  const PgSchema schema = readPgSchema(*connection_, schema_, table);
  // The catalog queries below find the table by its oid, which needs no quoting and no
  // search_path.
  const std::string oid = std::to_string(schema.oid);
  std::vector<std::string> problems;
  if (!schema.hasIdentity)
    problems.push_back("No record identity column: the engine only reads the table (dbengine adopt adds it)");
  if (!schema.countsChanges)
    problems.push_back(
        "No change counting: a workstation does not see another's changes (dbengine adopt adds it)");
  // A text key in another order than its bytes' is not the order the engine seeks in.
  PgResult collated = connection_->run(
      "SELECT i.relname, a.attname, c.collname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
      "CROSS JOIN LATERAL unnest(x.indkey::int2[], x.indcollation::oid[]) AS k(attnum, coll) "
      "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum "
      "JOIN pg_collation c ON c.oid = k.coll JOIN pg_database d ON d.datname = current_database() "
      "WHERE x.indrelid = $1::oid AND NOT (c.collname IN ('C', 'POSIX', 'ucs_basic') "
      "OR (c.collprovider = 'c' AND c.collcollate IN ('C', 'POSIX', 'C.UTF-8', 'C.utf8')) "
      "OR (c.collprovider = 'd' AND d.datcollate IN ('C', 'POSIX', 'C.UTF-8', 'C.utf8'))) "
      "ORDER BY i.relname, a.attnum",
      {oid});
  // Each row is one index column whose collation does not sort by bytes. The joins drop keys
  // without a collation, such as integers, and keys that are expressions. A column with the
  // database's default collation is listed when the database uses en_US.UTF-8, but not when it
  // uses C.UTF-8.
  for (int row = 0; row < collated.rows(); ++row)
    problems.push_back("Index " + collated.text(row, 0) + " orders " + collated.text(row, 1) +
                       " by the collation " + collated.text(row, 2) +
                       ", not by the bytes of its text: the engine's orders cannot use it");
  const std::string checker = indexChecker().function;
  if (checker.empty())
    return problems;
  // bt_index_check takes B-tree indexes only, and an index left invalid, as by a failed concurrent
  // build, would not be a fair test.
  PgResult indexes = connection_->run(
      "SELECT x.indexrelid, i.relname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
      "JOIN pg_am m ON m.oid = i.relam WHERE x.indrelid = $1::oid AND m.amname = 'btree' AND x.indisvalid "
      "ORDER BY i.relname",
      {oid});
  // The server's codes for corrupted data and for a corrupted index.
  static const int kCorrupted[] = {pgStateCode("XX001"), pgStateCode("XX002")};
  for (int row = 0; row < indexes.rows(); ++row) {
    // Each index has its own try, so a damaged one is noted and those after it are still checked.
    try {
      connection_->run("SELECT " + checker + "($1::oid::regclass)", {indexes.text(row, 0)});
    } catch (const EngineError &failure) {
      const EngineError::Entry &said = failure.entries().back();
      // Any other error, such as a lost connection or a missing right, says nothing about the
      // index and ends the whole check instead of being listed as damage.
      if (std::find(std::begin(kCorrupted), std::end(kCorrupted), said.nativeCode) == std::end(kCorrupted))
        throw;
      problems.push_back("Index " + indexes.text(row, 1) + ": " + said.context);
    }
  }
  return problems;
}
