#pragma once
#include "Driver.h"

#include <string>
#include <vector>

// Reads the column list of a table to create, in the declared types of the
// table file format: "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT".
// A column is a name (letters, digits, underscore), a type and any of NOT
// NULL, PRIMARY KEY, AUTOINCREMENT and DEFAULT <number or 'text'>. Anything
// else is DBE_ERR_BAD_DEFINITION, so no text reaches the storage unchecked.
std::vector<ColumnSpec> parseColumnDefinitions(const std::string &text);
// "Naim" or "Naim, Model": the column names of an index.
std::vector<std::string> parseColumnNames(const std::string &text);
// Letters, digits and underscore, not starting with a digit.
bool isValidName(const std::string &name);
