#pragma once
#include <cstdint>
#include <ostream>
#include <string>

// One table of the database from made in the database to, with its key,
// required columns and indexes, or its records put in place of those of the
// table of that name there, which must have the same columns. All of them
// are stored or none: in one transaction of the table, or of to's database
// when it holds one over its tables. Progress on log for large tables; the
// records copied.
std::int64_t copyTableRecords(const std::string &from, const std::string &to, const std::string &table,
                              std::ostream &log);
