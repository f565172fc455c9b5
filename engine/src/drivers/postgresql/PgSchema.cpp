/*
 * Builds a PgSchema from the answers to four catalogue statements. pgSchemaStatements writes them
 * and pgSchemaOf reads the results by position, so a change to the order of statements or columns
 * in one must be made in the other. readPgSchema runs both in one go; a caller that sends the
 * statements itself passes the results to pgSchemaOf. There the columns come before the indexes,
 * because they fill the map that turns an index's attribute numbers into column numbers.
 */
#include "drivers/postgresql/PgSchema.h"

#include "DeclaredType.h"
#include "EngineError.h"
#include "drivers/postgresql/PgBookkeeping.h"
#include "drivers/postgresql/PgConnection.h"

#include <sstream>

namespace {
// The kind of a column from its type: the engine's domains by name, the
// others by the server's spelling of the type ("character varying(20)").
DeclaredType kindOf(const std::string &typeName, const std::string &formatted, bool isDomain) {
  // The bare type name is compared, since format_type puts the schema before a domain that lies
  // outside the search path.
  if (isDomain && (typeName == "word" || typeName == "currency"))
    return declaredType(typeName);
  if (typeName == "bytea")
    return declaredType("BLOB");
  std::string type = formatted;
  // "timestamp(3) without time zone" becomes "timestamp(3)"; a type "with time zone" is left
  // whole.
  if (auto zone = type.find(" without time zone"); zone != std::string::npos)
    type.erase(zone);
  return declaredType(type);
}

bool isDomain(const PgResult &columns, int row) { return columns.text(row, 4) == "t"; }

std::vector<int> attributeNumbers(const std::string &indkey) {
  // The server writes indkey as numbers with spaces between: "3 1" gives {3, 1}.
  std::istringstream in(indkey);
  std::vector<int> numbers;
  for (int n; in >> n;)
    numbers.push_back(n);
  return numbers;
}

// The table's oid by its schema ($1) and its real name ($2).
constexpr const char *kTableOid =
    "(SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p'))";
} // namespace

std::vector<PgStatement> pgSchemaStatements(const std::string &schema, const std::string &table) {
  // Each statement looks the oid up itself: they are sent together, so none can use the answer of
  // another.
  const std::string oid = kTableOid;
  const std::vector<PgParameter> named{schema, table};
  return {
      {"SELECT " + oid, named},
      {"SELECT a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), t.typname, t.typtype = 'd', "
       "a.attnotnull, a.atthasdef, a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') LIKE "
       "'nextval(%', "
       "a.attgenerated <> '' "
       "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
       "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
       "WHERE a.attrelid = " +
           oid + " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
       named},
      {"SELECT i.relname, x.indisunique, x.indisprimary, x.indkey::text "
       "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
       "WHERE x.indrelid = " +
           oid +
           " AND x.indexprs IS NULL AND x.indpred IS NULL AND x.indisvalid "
           "ORDER BY x.indisprimary DESC, i.relname",
       named},
      // Whether the engine may write it (every write needs all three rights)
      // and what keeps its change counting, in the same question.
      {"SELECT EXISTS (SELECT FROM pg_trigger WHERE tgrelid = " + oid +
           " AND tgname = $3), has_table_privilege(" + oid + ", 'INSERT') AND has_table_privilege(" + oid +
           ", 'UPDATE') AND has_table_privilege(" + oid + ", 'DELETE'), " +
           pgBookkeeping::versionExpression("$1"),
       {schema, table, std::string(kChangesTable)}},
  };
}

PgSchema readPgSchema(PgConnection &connection, const std::string &schema, const std::string &table) {
  return pgSchemaOf(schema, table, connection.runAll(pgSchemaStatements(schema, table)));
}

PgSchema pgSchemaOf(const std::string &schema, const std::string &table,
                    const std::vector<PgResult> &results) {
  PgSchema out;
  out.schema = schema;
  out.table = table;
  const PgResult &found = results.at(0);
  // The oid comes from a subquery in the select list, so a missing table gives one row holding
  // null, not zero rows.
  if (found.rows() == 0 || found.isNull(0, 0))
    throw EngineError(DBE_ERR_TABLE_NOT_FOUND, "Table: " + schema + "." + table);
  out.oid = static_cast<uint32_t>(found.integer(0, 0));

  const PgResult &columns = results.at(1);
  std::vector<int> columnOfAttribute; // attnum -> column number, -1 for none
  int identityAttribute = -1;
  for (int row = 0; row < columns.rows(); ++row) {
    int attnum = static_cast<int>(columns.integer(row, 0));
    // Attribute numbers start at 1 and keep gaps where columns were dropped. With attribute 2 of 3
    // dropped the map ends as {-1, 0, -1, 1}.
    if (static_cast<int>(columnOfAttribute.size()) <= attnum)
      columnOfAttribute.resize(attnum + 1, -1);
    ColumnDef column;
    column.name = columns.text(row, 1);
    // The identity column is skipped before it gets a column number, so its entry in the map stays
    // -1.
    if (column.name == kIdentityColumn) {
      out.hasIdentity = true;
      identityAttribute = attnum;
      continue;
    }
    DeclaredType declared = kindOf(columns.text(row, 3), columns.text(row, 2), columns.text(row, 4) == "t");
    column.kind = declared.kind;
    column.size = declared.size;
    column.precision = declared.precision;
    column.scale = declared.scale;
    // The server keeps its text types as strings; a type of no kind here
    // reads a written text in its own way (uuid, json normalise it).
    column.textExact = declared.kind != DBE_KIND_UNKNOWN;
    column.declaredType = isDomain(columns, row) ? columns.text(row, 3) : columns.text(row, 2);
    bool notNull = columns.text(row, 5) == "t";
    bool hasDefault = columns.text(row, 6) == "t";
    bool autoIncrement = columns.text(row, 7) == "t";
    column.neverBlank = notNull;
    // An identity column has no entry among the defaults, yet the server fills it, so it must not
    // count as required.
    column.hasDefault = hasDefault || autoIncrement;
    column.required = notNull && !column.hasDefault;
    column.readOnly = autoIncrement || columns.text(row, 8) == "t";
    // An auto-increment column of another kind keeps its kind, but is read-only all the same.
    if (autoIncrement && (column.kind == DBE_KIND_INTEGER || column.kind == DBE_KIND_SMALLINT))
      column.kind = DBE_KIND_AUTOINC;
    columnOfAttribute[attnum] = static_cast<int>(out.columns.size());
    out.columns.push_back(column);
  }

  const PgResult &indexes = results.at(2);
  std::string prefix = table + "$"; // the engine names an index "<table>$<index>"
  for (int row = 0; row < indexes.rows(); ++row) {
    std::vector<int> attributes = attributeNumbers(indexes.text(row, 3));
    // With the identity as attribute 1, "3 1" is left as {3}. An index on the identity alone
    // becomes empty and is passed over.
    if (!attributes.empty() && attributes.back() == identityAttribute)
      attributes.pop_back(); // the tie-breaker every order ends with
    IndexDef index;
    bool usable = !attributes.empty();
    for (int attnum : attributes) {
      int column =
          attnum > 0 && attnum < static_cast<int>(columnOfAttribute.size()) ? columnOfAttribute[attnum] : -1;
      // One attribute without a column number rules out the whole index, so the -1 pushed here
      // never reaches out.indexes.
      usable = usable && column >= 0;
      index.columns.push_back(column);
    }
    if (!usable)
      continue;
    index.unique = indexes.text(row, 1) == "t";
    index.isDefault = indexes.text(row, 2) == "t";
    std::string name = indexes.text(row, 0);
    // For table "orders", the index "orders$by_date" is named "by_date"; one without the prefix
    // keeps its full name, and the primary key's is empty.
    index.name = index.isDefault ? "" : name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
    out.indexes.push_back(index);
  }

  // This statement selects without a FROM of its own, so row 0 is there to read.
  const PgResult &kept = results.at(3);
  out.countsChanges = kept.text(0, 0) == "t";
  out.writable = kept.text(0, 1) == "t";
  out.bookkeeping = static_cast<int>(kept.integer(0, 2));
  return out;
}
