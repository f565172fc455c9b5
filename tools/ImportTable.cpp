#include "tools/Commands.h"
#include "tools/CsvReader.h"
#include "tools/EngineTable.h"
#include "tools/NumberTexts.h"

#include "data/ColumnField.h"
#include "data/Exceptions.h"
#include "data/FieldRules.h"

#include "text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

namespace {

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
    auto column = std::find_if(columns.begin(), columns.end(),
                               [&](const Target &c) { return sameFieldName(c.rule.label, name); });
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
    throw Exception("'" + text + "' is longer than the " + std::to_string(rule.size) +
                    " characters of field '" + rule.label + "'");
}

// The failure of one record, told with its line and column.
[[noreturn]] void raiseAt(const std::string &place, const std::string &column, const std::exception &e) {
  throw Exception(place + (column.empty() ? "" : ", column " + column) + ": " + e.what());
}

// A failure that quotes a value of the file shows only its start: a value
// may be megabytes long.
[[noreturn]] void raiseAt(const std::string &place, const std::string &column, const std::exception &e,
                          const std::string &value, const std::string &read) {
  constexpr std::size_t kShownCharacters = 40;
  std::string message = e.what();
  for (const std::string *quoted : {&value, &read}) {
    if ((quoted == &read && read == value) || !utf8::isValid(*quoted) ||
        utf8::length(*quoted) <= kShownCharacters)
      continue;
    const std::string cut =
        utf8::left(*quoted, kShownCharacters) + "... (" + std::to_string(quoted->size()) + " bytes)";
    for (auto at = message.find(*quoted); at != std::string::npos;
         at = message.find(*quoted, at + cut.size()))
      message.replace(at, quoted->size(), cut);
  }
  raiseAt(place, column, Exception(message));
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

// How the records of a file go into the table.
struct ImportPlan {
  std::vector<Target> targets, required;
  AdminCommand::ImportMode mode = AdminCommand::ImportMode::Append;
  std::optional<NumberTexts> numbers; // none: numbers are written plain, with '.'
  int keyColumn = -1;                 // update: the column of the one-column default index
  std::vector<bool> given;            // update: the columns the file gives
};

// The one-column default index that --update matches records by.
void planUpdate(ImportPlan &plan, EngineTable &table, const std::string &tableName) {
  for (const dbe_index_info &index : table.indexes()) {
    if (!index.is_default)
      continue;
    if (index.column_count != 1)
      throw Exception("--update matches records by a one-column key; the key of " + tableName + " has " +
                      std::to_string(index.column_count) + " columns");
    plan.keyColumn = index.columns[0];
  }
  if (plan.keyColumn < 0)
    throw Exception("--update matches records by the table's key, and " + tableName + " has none");
  plan.given.assign(table.columns().size(), false);
  for (const Target &target : plan.targets)
    if (target.column >= 0)
      plan.given[target.column] = true;
  if (!plan.given[plan.keyColumn])
    throw Exception("--update needs the key column '" + std::string(table.columns()[plan.keyColumn].name) +
                    "' in the header");
}

// Composes a record by the rules a user meets when typing it.
std::vector<TValue> composeRecord(EngineTable &table, const ImportPlan &plan,
                                  const std::vector<std::string> &values, const std::string &place) {
  if (values.size() != plan.targets.size())
    throw Exception(place + ": the record has " + std::to_string(values.size()) + " values, the header " +
                    std::to_string(plan.targets.size()));
  std::vector<TValue> record(table.columns().size());
  for (size_t i = 0; i < values.size(); ++i) {
    const Target &target = plan.targets[i];
    if (target.column < 0)
      continue;
    const bool number = isWholeNumberKind(target.rule.kind) || hasDecimals(target.rule.kind);
    const bool money = target.rule.kind == TFieldKind::Currency;
    const std::string read = number && plan.numbers ? plan.numbers->plain(values[i], money) : values[i];
    try {
      checkText(target.rule, values[i]);
      record[target.column] = parseFieldText(target.rule, read);
    } catch (const std::exception &e) {
      raiseAt(place, target.rule.label, e, values[i], read);
    }
  }
  try {
    for (const Target &column : plan.required)
      requireFieldValue(column.rule, record[column.column]);
  } catch (const std::exception &e) {
    raiseAt(place, "", e);
  }
  return record;
}

// The records of a file as one stream into the table: the storage may check
// a record after the ones that follow it are sent, and says which it refused.
class RecordStream {
public:
  RecordStream(EngineTable &table, const ImportPlan &plan, std::string file)
      : table_(table), plan_(plan), file_(std::move(file)) {
    const bool update = plan.mode == AdminCommand::ImportMode::Update;
    table_.bulkBegin(update ? plan.keyColumn : -1, update ? plan.given : std::vector<bool>{});
  }

  void put(const std::vector<std::string> &values, long line) {
    lines_.push_back(line);
    std::vector<TValue> record;
    try {
      record = composeRecord(table_, plan_, values, place(line));
    } catch (const std::exception &) {
      raiseEarlierFailure(); // the file's first bad record is the one told
      throw;
    }
    try {
      table_.bulkPut(record);
    } catch (const std::exception &e) {
      raiseAtRecord(e);
    }
  }

  EngineTable::Totals end() {
    try {
      return table_.bulkEnd();
    } catch (const std::exception &e) {
      raiseAtRecord(e);
    }
  }

private:
  std::string place(long line) const { return file_ + " line " + std::to_string(line); }
  // A failure the storage says is about a record, told at its line.
  [[noreturn]] void raiseAtRecord(const std::exception &e) {
    const std::int64_t record = table_.failedRecord();
    if (record > 0 && record <= static_cast<std::int64_t>(lines_.size()))
      raiseAt(place(lines_[record - 1]), "", e);
    throw;
  }
  // Ends the stream: a record sent before that the storage refuses is told instead.
  void raiseEarlierFailure() {
    try {
      table_.bulkEnd();
    } catch (const std::exception &e) {
      const std::int64_t record = table_.failedRecord();
      if (record > 0 && record < static_cast<std::int64_t>(lines_.size()))
        raiseAt(place(lines_[record - 1]), "", e);
    }
  }

  EngineTable &table_;
  const ImportPlan &plan_;
  std::string file_;
  std::vector<long> lines_; // of each record put
};

// How far the import is: the bytes of the file read of its size, or, where
// there is no size to read (standard input, a pipe), the records read.
struct ImportProgress {
  ImportProgress(ProgressLine &progress, std::string doing, const std::optional<std::string> &file)
      : line(progress), doing(std::move(doing)) {
    std::error_code error;
    if (file && std::filesystem::is_regular_file(*file, error))
      size = static_cast<std::int64_t>(std::filesystem::file_size(*file, error));
    if (error)
      size.reset();
  }
  void begin() { line.begin(doing, size, size ? ProgressLine::Unit::Bytes : ProgressLine::Unit::Records); }
  void update(const CsvReader &reader, long records) { line.update(size ? reader.bytesRead() : records); }

  ProgressLine &line;
  std::string doing;
  std::optional<std::int64_t> size;
};

} // namespace

void importTable(const AdminCommand &command, ProgressLine &progress) {
  const bool standardInput = *command.file == "-";
  const std::string file = standardInput ? std::string("standard input") : *command.file;
  std::ifstream named;
  if (!standardInput) {
    named.open(file, std::ios::binary);
    if (!named)
      throw Exception("cannot read " + file + ": " + std::strerror(errno));
  }
  std::istream &in = standardInput ? std::cin : named;
  EngineTable table(command.alias, command.table, DBE_OPEN_READ_WRITE);
  CsvReader reader(in, command.delimiter ? command.delimiter : CsvReader::kDetect);
  std::vector<std::string> values;
  std::int64_t added = 0, updated = 0, deleted = 0;
  ImportProgress reading(progress, "importing " + file + " into " + command.table,
                         standardInput ? std::nullopt : command.file);
  try {
    if (!reader.next(values))
      throw Exception(in.bad() ? "cannot read " + file + ": " + std::strerror(errno)
                               : file + " is empty: it needs a header row of column names");
    ImportPlan plan;
    plan.mode = command.importMode;
    if (command.localeNumbers)
      plan.numbers = NumberTexts::userLocale();
    else if (command.decimal == ',')
      plan.numbers = NumberTexts::decimalComma();
    try {
      plan.targets = matchHeader(values, table, command.table);
    } catch (const std::exception &e) {
      raiseAt(file + " line " + std::to_string(reader.line()), "", e);
    }
    plan.required = requiredColumns(table);
    if (plan.mode == AdminCommand::ImportMode::Update)
      planUpdate(plan, table, command.table);
    table.begin();
    try {
      if (plan.mode == AdminCommand::ImportMode::Replace)
        deleted = table.removeAll();
      RecordStream stream(table, plan, file);
      reading.begin();
      long read = 0;
      while (reader.next(values)) {
        stream.put(values, reader.line());
        reading.update(reader, ++read);
      }
      if (in.bad())
        throw Exception("cannot read " + file + ": " + std::strerror(errno));
      const EngineTable::Totals totals = stream.end();
      added = totals.added;
      updated = totals.updated;
      table.commit();
    } catch (...) {
      table.rollback();
      throw;
    }
  } catch (const CsvError &e) {
    throw Exception(file + " " + e.what());
  }
  std::string summary = countText(added, ProgressLine::Unit::Records) + " imported into " + command.table;
  if (command.importMode == AdminCommand::ImportMode::Replace)
    summary += " in place of its " + countText(deleted, ProgressLine::Unit::Records);
  if (command.importMode == AdminCommand::ImportMode::Update)
    summary += ", " + countText(updated, ProgressLine::Unit::Records) + " updated";
  progress.finish(summary);
}
