#include "tools/ColumnText.h"
#include "tools/Commands.h"
#include "tools/CsvWriter.h"
#include "tools/EngineTable.h"

#include "data/ColumnField.h"
#include "data/Exceptions.h"
#include "data/FieldRules.h"

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

// A number with a decimal comma, for the spreadsheets that read it so.
std::string withDecimalComma(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

} // namespace

void exportTable(const AdminCommand &command, std::ostream &out) {
  EngineTable table(command.alias, command.table, DBE_OPEN_READ_ONLY);
  std::ofstream file;
  const bool toFile = command.file && *command.file != "-";
  if (toFile) {
    file.open(*command.file, std::ios::binary | std::ios::trunc);
    if (!file)
      throw Exception("cannot write " + *command.file + ": " + std::strerror(errno));
  }
  std::ostream &target = toFile ? file : out;
  CsvWriter writer(target, command.delimiter ? command.delimiter : ',');
  std::vector<std::string> values;
  for (const dbe_column_info &column : table.columns())
    values.push_back(column.name);
  writer.write(values);
  for (bool more = table.first(); more; more = table.next()) {
    table.read();
    for (size_t i = 0; i < values.size(); ++i) {
      const dbe_column_info &column = table.columns()[i];
      values[i] = columnText(column, table.value(static_cast<int>(i)));
      if (command.decimal == ',' && isFloatingKind(columnFieldKind(column.kind)))
        values[i] = withDecimalComma(values[i]);
    }
    writer.write(values);
  }
  target.flush();
  if (!target)
    throw Exception("cannot write " + (toFile ? *command.file : std::string("the output")));
}
