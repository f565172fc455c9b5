/*
 * Connects a data set to an EngineTable for adding records: storageColumns describes the table's
 * columns, and storageInsert passes on a finished row. Both rely on the row and the table
 * numbering their columns alike. The table is held by reference and must outlive this object.
 */
#include "tools/ImportDataSet.h"

#include "data/ColumnField.h"

ImportDataSet::ImportDataSet(EngineTable &table) : table_(table) {}

// The base class closes too, but by then this part is gone.
ImportDataSet::~ImportDataSet() { close(); }

std::vector<TDataSet::TColumnDef> ImportDataSet::storageColumns() const {
  std::vector<TColumnDef> columns;
  for (const dbe_column_info &column : table_.columns())
    columns.push_back({column.name, columnFieldKind(column.kind), column.size, column.required != 0,
                       column.read_only != 0, column.precision, column.scale});
  return columns;
}

void ImportDataSet::storageInsert(const TRow &row) {
  table_.clear();
  for (size_t column = 0; column < row.size(); ++column) {
    const TValue &stored = row[column];
    // Skipped columns do not shift the others: in a row of 7, blank and "x", the text still goes
    // to column 2.
    if (isBlank(stored) || table_.columns()[column].read_only)
      continue;
    dbe_value value{};
    if (const auto *text = std::get_if<std::string>(&stored)) {
      // The pointer leads into row's own string, so the text is lent here, not copied.
      value.text = text->c_str();
      value.length = text->size();
    } else if (const auto *whole = std::get_if<std::int64_t>(&stored)) {
      value.integer = *whole;
    } else if (const auto *number = std::get_if<double>(&stored)) {
      value.number = *number;
    }
    table_.setValue(static_cast<int>(column), value);
  }
  table_.insert();
}

void ImportDataSet::refuse() const { raiseError("records are only added here"); }
