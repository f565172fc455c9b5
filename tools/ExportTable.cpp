#include "tools/ColumnText.h"
#include "tools/Commands.h"
#include "tools/CsvWriter.h"
#include "tools/EngineTable.h"
#include "tools/ReplacingFile.h"

#include "data/ColumnField.h"
#include "data/Exceptions.h"
#include "data/FieldRules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

namespace {
namespace fs = std::filesystem;

bool sameFile(const fs::path &a, const struct stat &b) {
  struct stat info {};
  return ::stat(a.c_str(), &info) == 0 && info.st_dev == b.st_dev && info.st_ino == b.st_ino;
}

// The files of a table are its file and the side files the storage keeps
// beside it under names that begin with the file's name (its log, its
// shared memory, its record locks): the export must replace none of them,
// by any name, while the table or another program has them open.
void refuseFilesOfTheTable(const fs::path &target, const std::string &tableFile) {
  std::error_code error;
  fs::path table = fs::canonical(tableFile, error);
  if (error)
    return;
  auto refuse = [&] {
    throw Exception("cannot write " + target.string() + ": it is a file of the table " + tableFile);
  };
  std::string stem = table.filename().string();
  if (target.parent_path() == table.parent_path() && target.filename().string().rfind(stem, 0) == 0)
    refuse();
  struct stat written {};
  if (::stat(target.c_str(), &written) != 0)
    return;
  for (const auto &entry : fs::directory_iterator(table.parent_path(), error))
    if (entry.path().filename().string().rfind(stem, 0) == 0 && sameFile(entry.path(), written))
      refuse();
}

// A number with a decimal comma, for the spreadsheets that read it so.
std::string withDecimalComma(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

} // namespace

void exportTable(const AdminCommand &command, std::ostream &out, ProgressLine &progress) {
  EngineTable table(command.alias, command.table, DBE_OPEN_READ_ONLY);
  std::unique_ptr<ReplacingFile> file;
  if (command.file && *command.file != "-") {
    file = std::make_unique<ReplacingFile>(*command.file);
    refuseFilesOfTheTable(file->target(), table.file());
  }
  std::ostream &target = file ? file->stream() : out;
  if (!file && ::isatty(STDOUT_FILENO))
    progress.keepStill();
  CsvWriter writer(target, command.delimiter ? command.delimiter : ',');
  std::vector<std::string> values;
  for (const dbe_column_info &column : table.columns())
    values.push_back(column.name);
  writer.write(values);
  // The count only where a person reads it: it is one more question to the storage.
  progress.begin("exporting " + command.table,
                 progress.onTerminal() ? std::optional(table.recordCount()) : std::nullopt,
                 ProgressLine::Unit::Records);
  std::int64_t records = 0;
  table.forEach([&](const dbe_record *record) {
    for (size_t i = 0; i < values.size(); ++i) {
      const dbe_column_info &column = table.columns()[i];
      values[i] = columnText(column, table.value(record, static_cast<int>(i)));
      if (command.decimal == ',' && hasDecimals(columnFieldKind(column.kind)))
        values[i] = withDecimalComma(values[i]);
    }
    writer.write(values);
    progress.update(++records);
  });
  target.flush();
  if (!target)
    throw Exception("cannot write " + (file ? *command.file : std::string("the output")));
  if (file)
    file->commit();
  // Into a pipe with nothing but a pipe or a file to tell it on, success is silent, as a filter's is.
  if (file || progress.onTerminal())
    progress.finish(countText(records, ProgressLine::Unit::Records) + " exported from " + command.table +
                    " to " + (file ? *command.file : std::string("standard output")));
}
