#pragma once
#include "tools/ProgressLine.h"

#include <cstdint>
#include <optional>
#include <string>

// One table of the database from made in the database to, with its key,
// required columns and indexes, or its records put in place of those of the
// table of that name there, which must have the same columns. All of them
// are stored or none: in one transaction of the table, or of to's database
// when it holds one over its tables. Its progress is the stage doing of
// progress; the records copied.
std::int64_t copyTableRecords(const std::string &from, const std::string &to, const std::string &table,
                              ProgressLine &progress, const std::string &doing);

// The summary of a copy, backup or restore: "2 tables (7 records) copied
// from FIRMA to NET", the records where they were counted.
std::string tablesCopied(std::size_t count, std::optional<std::int64_t> records, const std::string &from,
                         const std::string &to);

// "copying NALICH.DB (table 2 of 3)": the stage of one table of several.
std::string tableStage(const std::string &doing, const std::string &table, std::size_t number,
                       std::size_t count);
