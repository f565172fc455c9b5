#include "tools/Commands.h"
#include "tools/CsvReader.h"
#include "tools/EngineTable.h"
#include "tools/ImportDataSet.h"
#include "tools/ValidUtf8.h"

#include "data/Exceptions.h"
#include "data/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

constexpr long kProgressEvery = 100000;

// For each value of a CSV record, the field it goes into; nullptr for a
// column whose values the engine gives. (A field that no control may edit,
// such as bytes, still takes its values from the file.)
std::vector<TField *> matchHeader(const std::vector<std::string> &header, const TDataSet &dataSet,
                                  const EngineTable &engineTable, const std::string &table) {
  std::vector<TField *> fields;
  for (const std::string &name : header) {
    TField *field = dataSet.findField(name);
    if (!field)
      throw Exception("the header names a column '" + name + "' that " + table + " does not have");
    if (std::find(fields.begin(), fields.end(), field) != fields.end())
      throw Exception("the header names the column '" + field->fieldName() + "' twice");
    fields.push_back(engineTable.columns().at(field->columnNo()).read_only ? nullptr : field);
  }
  return fields;
}

// A value is refused where the program would quietly change it: text that
// is not UTF-8, or longer than its column.
void checkText(const TField &field, const std::string &text) {
  if (!isValidUtf8(text))
    throw Exception("the value is not UTF-8 text");
  const bool isText = field.kind() == TFieldKind::String || field.kind() == TFieldKind::FixedChar;
  if (isText && field.size() > 0 && utf8::length(text) > static_cast<size_t>(field.size()))
    throw Exception("'" + text + "' is longer than the " + std::to_string(field.size()) + " characters of field '" +
                    field.displayLabel() + "'");
}

// The failure of one record, told with its line and column.
[[noreturn]] void raiseAt(const std::string &place, const std::string &column, const std::exception &e) {
  throw Exception(place + (column.empty() ? "" : ", column " + column) + ": " + e.what());
}

void importRecord(TDataSet &dataSet, const std::vector<TField *> &fields, const std::vector<std::string> &values,
                  const std::string &place) {
  if (values.size() != fields.size())
    throw Exception(place + ": the record has " + std::to_string(values.size()) + " values, the header " +
                    std::to_string(fields.size()));
  dataSet.append();
  for (size_t i = 0; i < values.size(); ++i) {
    if (!fields[i])
      continue;
    try {
      checkText(*fields[i], values[i]);
      fields[i]->setText(values[i]);
    } catch (const std::exception &e) {
      raiseAt(place, fields[i]->fieldName(), e);
    }
  }
  try {
    dataSet.post();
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
  ImportDataSet dataSet(table);
  dataSet.setName(command.table);
  dataSet.open();
  CsvReader reader(in);
  std::vector<std::string> values;
  long count = 0;
  try {
    if (!reader.next(values))
      throw Exception(in.bad() ? "cannot read " + file + ": " + std::strerror(errno)
                               : file + " is empty: it needs a header row of column names");
    std::vector<TField *> fields;
    try {
      fields = matchHeader(values, dataSet, table, command.table);
    } catch (const std::exception &e) {
      raiseAt(file + " line " + std::to_string(reader.line()), "", e);
    }
    table.begin();
    try {
      while (reader.next(values)) {
        importRecord(dataSet, fields, values, file + " line " + std::to_string(reader.line()));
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
