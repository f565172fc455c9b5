#pragma once
#include <string>

// An identifier quoted for SQL, so that no name can change a statement.
std::string quoteIdentifier(const std::string &name);
