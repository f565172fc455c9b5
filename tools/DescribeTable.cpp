/*
 * Prints a table's structure as plain text: a line for each column, a line for each index, then
 * the record count. The table is opened read-only, and its column list serves twice, since indexes
 * refer to columns by position.
 */
#include "tools/Commands.h"
#include "tools/EngineTable.h"

#include "data/ColumnField.h"

namespace {

void writeColumn(const dbe_column_info &column, std::ostream &out) {
  // A column of a type of no kind here becomes a text field.
  const TFieldKind kind = column.kind == DBE_KIND_UNKNOWN ? TFieldKind::String : columnFieldKind(column.kind);
  out << column.name << ' ' << fieldKindName(kind);
  // A size of 0 is left out. A required column of size 20 declared as VARCHAR(20) ends in "20
  // (VARCHAR(20)) required".
  if (column.size > 0)
    out << ' ' << column.size;
  out << " (" << (*column.declared_type ? column.declared_type : "no type") << ')';
  if (column.required)
    out << " required";
  if (column.read_only)
    out << " read-only";
  out << '\n';
}

void writeIndex(const dbe_index_info &index, const std::vector<dbe_column_info> &columns, std::ostream &out) {
  out << "index " << (*index.name ? index.name : "(primary key)") << " (";
  // Positions count from 0, so 2 and 0 print the third column's name and then the first's; at
  // throws when a position is out of range.
  for (int i = 0; i < index.column_count; ++i)
    out << (i ? ", " : "") << columns.at(index.columns[i]).name;
  out << ')';
  if (index.is_default)
    out << " default";
  if (index.unique)
    out << " unique";
  out << '\n';
}

} // namespace

void describeTable(const AdminCommand &command, std::ostream &out) {
  EngineTable table(command.alias, command.table, DBE_OPEN_READ_ONLY);
  for (const dbe_column_info &column : table.columns())
    writeColumn(column, out);
  for (const dbe_index_info &index : table.indexes())
    writeIndex(index, table.columns(), out);
  std::int64_t count = table.recordCount();
  out << "records " << (count < 0 ? std::string("unknown") : std::to_string(count)) << '\n';
}
