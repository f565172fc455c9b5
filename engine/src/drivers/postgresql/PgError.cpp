#include "drivers/postgresql/PgError.h"

#include "EngineError.h"
#include "dbengine.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
std::string field(pg_result *result, int code) {
  const char *text = PQresultErrorField(result, code);
  return text ? text : "";
}

// Words of the server's refusal for having too many connections (SQLSTATE
// 53300, which libpq does not hand out for a connection it could not make).
bool refusesMoreConnections(const std::string &text) {
  for (const char *words : {"too many clients", "too many connections", "connection slots are reserved"})
    if (text.find(words) != std::string::npos)
      return true;
  return false;
}
} // namespace

// Its five characters read in base 36.
int pgStateCode(const std::string &state) {
  return static_cast<int>(std::strtol(state.c_str(), nullptr, 36));
}

bool endsSession(const pg_result *result) {
  if (!result)
    return true;
  std::string severity = field(const_cast<pg_result *>(result), PG_DIAG_SEVERITY_NONLOCALIZED);
  std::string state = field(const_cast<pg_result *>(result), PG_DIAG_SQLSTATE);
  return severity == "FATAL" || severity == "PANIC" || state.rfind("08", 0) == 0 ||
         state.rfind("57P0", 0) == 0;
}

void throwConnectionLost(const std::string &libpqText) {
  std::string text = plainText(libpqText);
  int code = refusesMoreConnections(text) ? DBE_ERR_SERVER_BUSY : DBE_ERR_SERVER_LOST;
  throw EngineError(code, text);
}

std::string plainText(const std::string &libpqText) {
  // A message is a line and the lines after it that begin with a tab.
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < libpqText.size()) {
    size_t end = libpqText.find('\n', start);
    if (end == std::string::npos)
      end = libpqText.size();
    std::string line = libpqText.substr(start, end - start);
    bool continues = !line.empty() && line.front() == '\t' && !messages.empty();
    std::replace(line.begin(), line.end(), '\t', ' ');
    if (continues)
      messages.back() += " " + line;
    else if (line.find_first_not_of(' ') != std::string::npos)
      messages.push_back(line);
    start = end + 1;
  }
  std::string out;
  std::vector<std::string> seen;
  for (std::string &message : messages) {
    std::string plain;
    for (char c : message)
      if (c != ' ' || (!plain.empty() && plain.back() != ' '))
        plain += c;
    while (!plain.empty() && plain.back() == ' ')
      plain.pop_back();
    if (plain.empty() || std::find(seen.begin(), seen.end(), plain) != seen.end())
      continue;
    seen.push_back(plain);
    out += (out.empty() ? "" : " ") + plain;
  }
  return out;
}

void throwPgError(pg_result *result, const std::string &connectionText) {
  std::string state = field(result, PG_DIAG_SQLSTATE);
  std::string message = result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : "";
  if (message.empty())
    message = plainText(connectionText);
  std::string column = field(result, PG_DIAG_COLUMN_NAME);
  std::string table = field(result, PG_DIAG_TABLE_NAME);
  PQclear(result);
  EngineError::Entry driver{DBE_ERR_DRIVER, pgStateCode(state), message};
  auto raise = [&](int code, const std::string &context) {
    throw EngineError(code, {{code, 0, context}, driver});
  };
  if (state == "23505")
    raise(DBE_ERR_KEY_VIOLATION, "");
  if (state == "23502")
    throw EngineError(DBE_ERR_REQUIRED, "Field: " + column);
  if (state == "23514" || state.rfind("22", 0) == 0) // check (a domain's range), data exceptions
    raise(DBE_ERR_VALUE, column.empty() ? "" : "Field: " + column);
  if (state == "55P03" || state == "57014" || state == "40P01" || state == "40001")
    raise(DBE_ERR_TABLE_LOCKED, "");
  if (state == "42P01" || state == "42703")
    raise(DBE_ERR_NOT_A_TABLE, table.empty() ? "" : "Table: " + table);
  if (state == "42501" || state == "25006")
    raise(DBE_ERR_READ_ONLY, table.empty() ? "" : "Table: " + table);
  if (state == "53200")
    raise(DBE_ERR_OUT_OF_MEMORY, "");
  throw EngineError(DBE_ERR_DRIVER, {driver});
}
