/*
 * Asks the server in one runAll call what the connected role may do in a schema and turns the
 * answers into sentences. The first statement answers for the role and the engine's own objects;
 * the second gives a row per table, which becomes a TableRights. A loop over these adds a problem
 * with its GRANT for each lack and gathers the names and totals from which the summary note is put
 * together. The grants are only text: nothing here changes a right on the server.
 */
#include "drivers/postgresql/PgRoleCheck.h"

#include "drivers/postgresql/PgBookkeeping.h"
#include "drivers/postgresql/PgConnection.h"
#include "drivers/postgresql/PgSchema.h"
#include "sql/Identifier.h"

#include <vector>

namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string> &items, const std::string &last = " and ") {
  std::string out;
  // The first item never gets a separator, so one item stands alone. With last as " nor ", {a, b,
  // c} gives "a, b nor c".
  for (size_t i = 0; i < items.size(); ++i)
    out += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
  return out;
}

struct TableRights {
  std::string name;
  bool read = false;
  std::vector<std::string> writesMissing; // of INSERT, UPDATE, DELETE
  std::string sequencesMissing;           // serial columns' sequences the role may not use
  // An INSERT that fills a serial column calls nextval on its sequence, so a missing sequence
  // right counts against writing too.
  bool writes() const { return writesMissing.empty() && sequencesMissing.empty(); }
  // 3 is all of INSERT, UPDATE and DELETE: a role that lacks every one is taken as meant only to
  // read.
  bool writesNothing() const { return writesMissing.size() == 3; }
};

} // namespace

DatabaseCheck checkRole(PgConnection &connection, const std::string &schema) {
  // Quoted because to_regclass and to_regprocedure parse their text as SQL names: the $ and any
  // capitals must come through as they are. Both give null, not an error, for an object that does
  // not exist.
  const std::string changes = quoteIdentifier(schema) + "." + quoteIdentifier(kChangesTable);
  const std::string counter = quoteIdentifier(schema) + ".\"dbe$counter\"(oid)";
  const std::string countWrite = quoteIdentifier(schema) + ".\"dbe$count_write\"(oid)";
  const std::string functions = counter + ", " + countWrite;
  // The answers are read by position below, so a new column belongs at the end. In the first
  // statement the coalesce defaults are chosen so that absent objects raise no problem: no direct
  // write right (column 5), and functions that may be executed (column 6). In the second, the CASE
  // keeps has_sequence_privilege away from relations that are no sequences, whatever order the
  // server tests the conditions in.
  std::vector<PgResult> answers = connection.runAll({
      {"SELECT current_user, has_schema_privilege($1, 'CREATE'), " + pgBookkeeping::versionExpression("$1") +
           ", (SELECT pg_get_userbyid(c.relowner) FROM pg_class c JOIN pg_namespace n ON n.oid = "
           "c.relnamespace "
           "WHERE n.nspname = $1 AND c.relname = $2), "
           "coalesce((SELECT pg_has_role(c.relowner, 'USAGE') FROM pg_class c JOIN pg_namespace n ON n.oid = "
           "c.relnamespace WHERE n.nspname = $1 AND c.relname = $2), false), "
           "coalesce(has_table_privilege(to_regclass($3), 'INSERT') OR has_table_privilege(to_regclass($3), "
           "'UPDATE') OR has_table_privilege(to_regclass($3), 'DELETE') OR "
           "has_table_privilege(to_regclass($3), 'TRUNCATE'), false), "
           "coalesce(has_function_privilege(to_regprocedure($4), 'EXECUTE') AND "
           "has_function_privilege(to_regprocedure($5), 'EXECUTE'), true)",
       {schema, std::string(kChangesTable), changes, counter, countWrite}},
      {"SELECT c.relname, has_table_privilege(c.oid, 'SELECT'), has_table_privilege(c.oid, 'INSERT'), "
       "has_table_privilege(c.oid, 'UPDATE'), has_table_privilege(c.oid, 'DELETE'), "
       "(SELECT string_agg(quote_ident(sn.nspname) || '.' || quote_ident(s.relname), ', ' ORDER BY "
       "s.relname) "
       "FROM pg_depend d JOIN pg_class s ON s.oid = d.objid AND s.relkind = 'S' "
       "JOIN pg_namespace sn ON sn.oid = s.relnamespace WHERE d.classid = 'pg_class'::regclass "
       "AND d.refclassid = 'pg_class'::regclass AND d.refobjid = c.oid AND d.deptype = 'a' "
       "AND CASE WHEN s.relkind = 'S' THEN NOT has_sequence_privilege(s.oid, 'USAGE') END) "
       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
       "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') AND c.relname <> $2 ORDER BY c.relname COLLATE "
       "\"C\"",
       {schema, std::string(kChangesTable)}},
  });
  const PgResult &role = answers[0];
  const std::string name = role.text(0, 0);
  // The quoted name goes into the statements to be run, the plain one into the prose.
  const std::string grantee = " TO " + quoteIdentifier(name);
  // The schema is one the role may use: the server leaves others out of its search_path.
  const bool creates = role.text(0, 1) == "t";
  const int version = static_cast<int>(role.integer(0, 2));
  // True also for a role that inherits the owner's rights as a member, not just for the owner
  // itself.
  const bool owns = role.text(0, 4) == "t";
  DatabaseCheck check;

  std::vector<TableRights> tables;
  const PgResult &found = answers[1];
  for (int row = 0; row < found.rows(); ++row) {
    TableRights table;
    table.name = found.text(row, 0);
    table.read = found.text(row, 1) == "t";
    const char *writes[] = {"INSERT", "UPDATE", "DELETE"};
    // Columns 2, 3 and 4 hold the rights in the order of this array.
    for (int right = 0; right < 3; ++right)
      if (found.text(row, 2 + right) != "t")
        table.writesMissing.push_back(writes[right]);
    // A role that only reads needs no sequence, so none is reported for it. The column is null
    // when no sequence is lacking, as string_agg over no rows gives null.
    if (!table.writesNothing() && !found.isNull(row, 5))
      table.sequencesMissing = found.text(row, 5);
    tables.push_back(table);
  }

  std::vector<std::string> read, written;
  // A schema without tables leaves both "all" flags true, so the summary then says that the role
  // may read and write its tables.
  bool readsAll = true, writesAll = true, writesAny = false;
  for (const TableRights &table : tables) {
    const std::string qualified = quoteIdentifier(schema) + "." + quoteIdentifier(table.name);
    if (table.read)
      read.push_back(table.name);
    else
      check.problems.push_back("Role " + name + " may not read " + table.name + ": GRANT SELECT ON " +
                               qualified + grantee);
    readsAll = readsAll && table.read;
    // A table counts as written only if it can be read as well. One with write rights but no
    // SELECT still sets writesAny below, which the check of the functions goes by.
    if (table.writes() && table.read)
      written.push_back(table.name);
    writesAll = writesAll && table.writes() && table.read;
    writesAny = writesAny || !table.writesNothing();
    // A role meant to write a table needs every right a write takes; one
    // meant only to read it needs none of them.
    if (!table.writesNothing() && !table.writesMissing.empty())
      check.problems.push_back("Role " + name + " may not write " + table.name + ": GRANT " +
                               listed(table.writesMissing, ", ") + " ON " + qualified + grantee);
    // The server has quoted and joined these names already, so they go into the GRANT as they are.
    if (!table.sequencesMissing.empty())
      check.problems.push_back("Role " + name + " may not add records to " + table.name +
                               ": GRANT USAGE ON SEQUENCE " + table.sequencesMissing + grantee);
  }
  if (version >= pgBookkeeping::kThroughFunctions && writesAny && role.text(0, 6) != "t")
    check.problems.push_back("Role " + name +
                             " may not read or count the tables' changes: GRANT EXECUTE ON " + "FUNCTION " +
                             functions + grantee);
  // Below kThroughFunctions, writers need these direct rights, as the upgrade note says, so they
  // are no problem there.
  if (version >= pgBookkeeping::kThroughFunctions && !owns && role.text(0, 5) == "t")
    check.problems.push_back(
        "Role " + name + " may write the change counters directly, which only their owner " +
        "should: REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON " + changes + " FROM " + quoteIdentifier(name));

  std::vector<std::string> may, mayNot;
  const std::string tablesOf = "the tables of " + schema;
  if (readsAll)
    may.push_back("read " + tablesOf);
  else if (!read.empty())
    may.push_back("read " + listed(read));
  else
    mayNot.push_back("read " + tablesOf);
  // Once the tables are named, later parts say "them". A role that reads all, writes none and
  // creates nothing gets "Role app may read the tables of shop; it may not write them nor create
  // tables there".
  const bool named = !may.empty();
  if (writesAll)
    may.push_back(named ? "write them" : "write " + tablesOf);
  else if (!written.empty())
    may.push_back("write " + listed(written));
  else
    mayNot.push_back(named || !mayNot.empty() ? "write them" : "write " + tablesOf);
  if (creates)
    may.push_back("create tables there");
  else
    mayNot.push_back("create tables there");
  std::string summary = "Role " + name + (may.empty() ? "" : " may " + listed(may));
  if (!mayNot.empty())
    summary += (may.empty() ? " may not " : "; it may not ") + listed(mayNot, " nor ");
  check.notes.push_back(summary);

  // Version 0 gets no note, nor does the current version or a higher one.
  if (version > 0 && version < pgBookkeeping::kCurrentVersion)
    check.notes.push_back("The engine's objects in " + schema + " are of version " + std::to_string(version) +
                          ", made by an earlier version: dbengine upgrade, run by their owner " +
                          role.text(0, 3) + ", brings them to version " +
                          std::to_string(pgBookkeeping::kCurrentVersion) +
                          " (until then every role that writes the tables needs to write the change counters "
                          "as well)");
  return check;
}
