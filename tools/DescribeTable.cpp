#include "tools/Commands.h"
#include "tools/EngineTable.h"

#include "data/ColumnField.h"

namespace {

void writeColumn(const ColumnInfo &column, std::ostream &out) {
  out << column.name << ' ' << fieldKindName(columnFieldKind(column.kind));
  if (column.size > 0)
    out << ' ' << column.size;
  if (column.required)
    out << " required";
  if (column.readOnly)
    out << " read-only";
  out << '\n';
}

void writeIndex(const IndexInfo &index, const std::vector<ColumnInfo> &columns, std::ostream &out) {
  out << "index " << (index.name.empty() ? "(primary key)" : index.name) << " (";
  for (size_t i = 0; i < index.columns.size(); ++i)
    out << (i ? ", " : "") << columns.at(index.columns[i]).name;
  out << ')';
  if (index.isDefault)
    out << " default";
  if (index.unique)
    out << " unique";
  out << '\n';
}

} // namespace

void describeTable(const AdminCommand &command, std::ostream &out) {
  EngineTable table(command.alias, command.table, DBE_OPEN_READ_ONLY);
  for (const ColumnInfo &column : table.columns())
    writeColumn(column, out);
  for (const IndexInfo &index : table.indexes())
    writeIndex(index, table.columns(), out);
  std::int64_t count = table.recordCount();
  out << "records " << (count < 0 ? std::string("unknown") : std::to_string(count)) << '\n';
}
