// Export and import again, on any records: a table with a column of every
// kind the program keeps, filled with any values its fields would store,
// exported with each delimiter and decimal mark the commands take and
// imported into a table of the same columns (the delimiter named, and found
// from the header), holds the same records: the same blanks, numbers, texts
// and bytes, each as the same kind of value. Anything else aborts, telling
// the column and both values.
#include "tools/Commands.h"
#include "tools/EngineTable.h"

#include "data/ColumnField.h"
#include "data/FieldRules.h"
#include "data/FieldText.h"

#include "text/Utf8.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

const char *const kColumns = "Name VARCHAR(20), Code CHAR(4), Note TEXT, Small SMALLINT, Whole INTEGER, "
                             "Word WORD, Big BIGINT, Real FLOAT, Price CURRENCY, Amount DECIMAL(12,3), "
                             "Day DATE, At TIME, Stamp TIMESTAMP, Done BOOLEAN, Data BLOB";

fs::path folder;

// A value as the engine gives it, kept past the record it was read from.
struct Stored {
  bool blank = true;
  std::int64_t integer = 0;
  std::uint64_t numberBits = 0;
  std::optional<std::string> text;
  bool operator==(const Stored &) const = default;
};
using Records = std::vector<std::vector<Stored>>;

std::string shown(const Stored &value) {
  if (value.blank)
    return "blank";
  double number;
  std::memcpy(&number, &value.numberBits, sizeof number);
  char line[96];
  std::snprintf(line, sizeof line, "integer %lld, number %.17g", static_cast<long long>(value.integer),
                number);
  return line + (value.text ? ", text '" + *value.text + "'" : std::string());
}

void run(const std::vector<std::string> &args) {
  AdminCommand command = parseCommandLine(args);
  std::ostringstream ignored;
  ProgressLine progress(ignored, ProgressLine::Mode::Quiet);
  switch (command.verb) {
  case AdminCommand::Verb::Create: createTable(command, ignored); break;
  case AdminCommand::Verb::Export: exportTable(command, ignored, progress); break;
  case AdminCommand::Verb::Import: importTable(command, progress); break;
  default: std::abort();
  }
}

Records records(const std::string &table) {
  EngineTable read("FIRMA", table, DBE_OPEN_READ_ONLY);
  Records all;
  read.forEach([&](const dbe_record *engineRecord) {
    std::vector<Stored> record;
    for (size_t i = 0; i < read.columns().size(); ++i) {
      const dbe_value value = read.value(engineRecord, static_cast<int>(i));
      Stored stored;
      stored.blank = value.is_null;
      if (!stored.blank) {
        stored.integer = value.integer;
        std::memcpy(&stored.numberBits, &value.number, sizeof value.number);
        if (value.text)
          stored.text = std::string(value.text, value.length);
      }
      record.push_back(std::move(stored));
    }
    all.push_back(std::move(record));
  });
  return all;
}

// Text as a window gives it: UTF-8, the bytes that are no part of it left out.
std::string anyText(FuzzedDataProvider &input) {
  std::u32string characters = utf8::decodeAll(input.ConsumeRandomLengthString(24));
  std::erase_if(characters, [](char32_t ch) { return ch >= 0xDC80 && ch <= 0xDCFF; });
  return utf8::encode(characters);
}

// A value of the kind's own alternative, or a text to be read as typed.
TValue anyValue(FuzzedDataProvider &input, TFieldKind kind) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
  case 0: return std::monostate{};
  case 1: return anyText(input);
  default: break;
  }
  switch (valueAlternative(kind)) {
  case TValueAlternative::Whole: return input.ConsumeIntegral<std::int64_t>();
  case TValueAlternative::Floating: {
    const auto bits = input.ConsumeIntegral<std::uint64_t>();
    double number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
  }
  case TValueAlternative::Text: break;
  }
  char text[48];
  const int year = input.ConsumeIntegralInRange(1, 9999), month = input.ConsumeIntegralInRange(1, 12),
            day = input.ConsumeIntegralInRange(1, 31), hour = input.ConsumeIntegralInRange(0, 23),
            minute = input.ConsumeIntegralInRange(0, 59), second = input.ConsumeIntegralInRange(0, 59);
  switch (kind) {
  case TFieldKind::Date: std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day); return text;
  case TFieldKind::Time:
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    return text;
  case TFieldKind::DateTime:
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
  case TFieldKind::BCD:
    std::snprintf(text, sizeof text, "%lld.%03d",
                  static_cast<long long>(input.ConsumeIntegral<std::int32_t>()),
                  input.ConsumeIntegralInRange(0, 999));
    return text;
  case TFieldKind::Blob: return hexText(input.ConsumeRandomLengthString(16));
  default: return anyText(input);
  }
}

// Fills SOURCE.DB with the records the input makes, each value stored as a
// field of its column would store it (a value the field refuses is blank).
void fill(FuzzedDataProvider &input) {
  EngineTable source("FIRMA", "SOURCE.DB", DBE_OPEN_READ_WRITE);
  source.begin();
  source.removeAll();
  source.bulkBegin();
  for (int count = input.ConsumeIntegralInRange(0, 6); count > 0; --count) {
    std::vector<TValue> record;
    for (const dbe_column_info &column : source.columns()) {
      const TFieldRule rule{columnFieldKind(column.kind), column.size, column.name, column.precision,
                            column.scale};
      try {
        record.push_back(convertFieldValue(rule, anyValue(input, rule.kind)));
      } catch (const std::exception &) {
        record.emplace_back(std::monostate{});
      }
    }
    try {
      source.bulkPut(record);
    } catch (const std::exception &) {
    }
  }
  source.bulkEnd();
  source.commit();
}

[[noreturn]] void broken(const std::string &how, const std::vector<std::string> &options) {
  std::string asked;
  for (const std::string &option : options)
    asked += " " + option;
  std::fprintf(stderr, "csv round trip (%s): %s\n", asked.c_str(), how.c_str());
  std::abort();
}

void compare(const Records &source, const Records &copy, const std::vector<std::string> &options) {
  if (copy.size() != source.size())
    broken(std::to_string(source.size()) + " records came back as " + std::to_string(copy.size()), options);
  for (size_t r = 0; r < source.size(); ++r)
    for (size_t c = 0; c < source[r].size(); ++c)
      if (!(copy[r][c] == source[r][c]))
        broken("record " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": " +
                   shown(source[r][c]) + " came back as " + shown(copy[r][c]),
               options);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
  std::string name = (base / "csv-round-trip-XXXXXX").string();
  if (!mkdtemp(name.data()))
    std::abort();
  folder = name;
  std::ofstream(folder / "aliases.conf") << "FIRMA=" << folder.string() << "\n";
  setenv("DBENGINE_CONFIG", (folder / "aliases.conf").c_str(), 1);
  run({"create", "FIRMA", "SOURCE.DB", kColumns});
  run({"create", "FIRMA", "COPY.DB", kColumns});
  std::atexit([] { fs::remove_all(folder); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // One way of writing the file an input: delimiter, decimal mark, and
  // whether the import is told the delimiter or finds it.
  struct Way {
    const char *delimiter, *decimal;
    bool named;
  };
  static const std::vector<Way> ways = [] {
    std::vector<Way> all;
    for (const char *delimiter : {",", ";", "tab"})
      for (const char *decimal : {".", ","})
        if (std::string(delimiter) != decimal) // the commands refuse it
          for (bool named : {true, false})
            all.push_back({delimiter, decimal, named});
    return all;
  }();
  FuzzedDataProvider input(data, size);
  const Way &way = ways[input.ConsumeIntegralInRange<size_t>(0, ways.size() - 1)];
  fill(input);
  const std::string file = (folder / "records.csv").string();
  const std::vector<std::string> exported = {"export",    "--delimiter", way.delimiter, "--decimal",
                                             way.decimal, "FIRMA",       "SOURCE.DB",   file};
  try {
    run(exported);
  } catch (const std::exception &e) {
    broken(std::string("the export failed: ") + e.what(), exported);
  }
  std::vector<std::string> imported = {"import", "--replace", "--decimal", way.decimal};
  if (way.named)
    imported.insert(imported.end(), {"--delimiter", way.delimiter});
  imported.insert(imported.end(), {"FIRMA", "COPY.DB", file});
  try {
    run(imported);
  } catch (const std::exception &e) {
    broken(std::string("the import failed: ") + e.what(), imported);
  }
  compare(records("SOURCE.DB"), records("COPY.DB"), imported);
  return 0;
}
