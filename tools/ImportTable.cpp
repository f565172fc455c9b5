#include "tools/Commands.h"
#include "tools/CsvReader.h"
#include "tools/EngineTable.h"

#include "data/ColumnField.h"
#include "data/Exceptions.h"
#include "data/FieldRules.h"

#include "text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

constexpr long kProgressEvery = 100000;

// Where the values of a CSV record go: for each value, the column number and
// its rules; a read-only column, whose values the engine gives, takes none.
struct Target {
  int column = -1; // -1: the value is not stored
  TFieldRule rule;
};

// The columns and the rules their values are read by. (A column that no
// control may edit, such as bytes, still takes its values from the file.)
std::vector<Target> typedColumns(const EngineTable &table) {
  std::vector<Target> columns;
  for (const dbe_column_info &info : table.columns())
    columns.push_back({static_cast<int>(columns.size()),
                       {columnFieldKind(info.kind), info.size, info.name, info.precision, info.scale}});
  return columns;
}

std::vector<Target> matchHeader(const std::vector<std::string> &header, const EngineTable &table,
                                const std::string &tableName) {
  const std::vector<Target> columns = typedColumns(table);
  std::vector<Target> targets;
  std::vector<int> named;
  for (const std::string &name : header) {
    auto column = std::find_if(columns.begin(), columns.end(), [&](const Target &c) {
      return sameFieldName(c.rule.label, name);
    });
    if (column == columns.end())
      throw Exception("the header names a column '" + name + "' that " + tableName + " does not have");
    if (std::find(named.begin(), named.end(), column->column) != named.end())
      throw Exception("the header names the column '" + column->rule.label + "' twice");
    named.push_back(column->column);
    targets.push_back(*column);
    if (table.columns()[column->column].read_only)
      targets.back().column = -1;
  }
  return targets;
}

// A value is refused where the program would quietly change it: text that
// is not UTF-8, or longer than its column.
void checkText(const TFieldRule &rule, const std::string &text) {
  if (!utf8::isValid(text))
    throw Exception("the value is not UTF-8 text");
  if (isTextKind(rule.kind) && rule.size > 0 && utf8::length(text) > static_cast<size_t>(rule.size))
    throw Exception("'" + text + "' is longer than the " + std::to_string(rule.size) + " characters of field '" +
                    rule.label + "'");
}

// The failure of one record, told with its line and column.
[[noreturn]] void raiseAt(const std::string &place, const std::string &column, const std::exception &e) {
  throw Exception(place + (column.empty() ? "" : ", column " + column) + ": " + e.what());
}

// The columns a record must give a value (read-only ones the engine fills).
std::vector<Target> requiredColumns(const EngineTable &table) {
  std::vector<Target> required;
  for (const Target &column : typedColumns(table)) {
    const dbe_column_info &info = table.columns()[column.column];
    if (info.required && !info.read_only)
      required.push_back(column);
  }
  return required;
}

// Composes a record by the rules a user meets when typing it, and adds it.
void importRecord(EngineTable &table, const std::vector<Target> &targets, const std::vector<Target> &required,
                  const std::vector<std::string> &values, const std::string &place) {
  if (values.size() != targets.size())
    throw Exception(place + ": the record has " + std::to_string(values.size()) + " values, the header " +
                    std::to_string(targets.size()));
  std::vector<TValue> record(table.columns().size());
  for (size_t i = 0; i < values.size(); ++i) {
    const Target &target = targets[i];
    if (target.column < 0)
      continue;
    try {
      checkText(target.rule, values[i]);
      record[target.column] = parseFieldText(target.rule, values[i]);
    } catch (const std::exception &e) {
      raiseAt(place, target.rule.label, e);
    }
  }
  try {
    for (const Target &column : required)
      requireFieldValue(column.rule, record[column.column]);
    table.insert(record);
  } catch (const std::exception &e) {
    raiseAt(place, "", e);
  }
}

} // namespace

void importTable(const AdminCommand &command, std::ostream &out, std::ostream &log) {
  const std::string &file = *command.file;
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw Exception("cannot read " + file + ": " + std::strerror(errno));
  EngineTable table(command.alias, command.table, DBE_OPEN_READ_WRITE);
  CsvReader reader(in);
  std::vector<std::string> values;
  long count = 0;
  try {
    if (!reader.next(values))
      throw Exception(in.bad() ? "cannot read " + file + ": " + std::strerror(errno)
                               : file + " is empty: it needs a header row of column names");
    std::vector<Target> targets;
    try {
      targets = matchHeader(values, table, command.table);
    } catch (const std::exception &e) {
      raiseAt(file + " line " + std::to_string(reader.line()), "", e);
    }
    const std::vector<Target> required = requiredColumns(table);
    table.begin();
    try {
      while (reader.next(values)) {
        importRecord(table, targets, required, values, file + " line " + std::to_string(reader.line()));
        if (++count % kProgressEvery == 0)
          log << "dbengine: " << count << " records read" << std::endl;
      }
      if (in.bad())
        throw Exception("cannot read " + file + ": " + std::strerror(errno));
      table.commit();
    } catch (...) {
      table.rollback();
      throw;
    }
  } catch (const CsvError &e) {
    throw Exception(file + " " + e.what());
  }
  out << count << (count == 1 ? " record" : " records") << " imported into " << command.table << '\n';
}
