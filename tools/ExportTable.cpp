#include "tools/ColumnText.h"
#include "tools/Commands.h"
#include "tools/CsvWriter.h"
#include "tools/EngineTable.h"

#include "data/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <fstream>

void exportTable(const AdminCommand &command, std::ostream &out) {
  EngineTable table(command.alias, command.table, DBE_OPEN_READ_ONLY);
  std::ofstream file;
  if (command.file) {
    file.open(*command.file, std::ios::binary | std::ios::trunc);
    if (!file)
      throw Exception("cannot write " + *command.file + ": " + std::strerror(errno));
  }
  std::ostream &target = command.file ? file : out;
  CsvWriter writer(target);
  std::vector<std::string> values;
  for (const dbe_column_info &column : table.columns())
    values.push_back(column.name);
  writer.write(values);
  for (bool more = table.first(); more; more = table.next()) {
    table.read();
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = columnText(table.columns()[i], table.value(static_cast<int>(i)));
    writer.write(values);
  }
  target.flush();
  if (!target)
    throw Exception("cannot write " + (command.file ? *command.file : std::string("the output")));
}
