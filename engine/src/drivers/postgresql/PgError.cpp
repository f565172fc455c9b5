#include "drivers/postgresql/PgError.h"

#include "EngineError.h"
#include "dbengine.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace {
std::string field(pg_result *result, int code) {
  const char *text = PQresultErrorField(result, code);
  return text ? text : "";
}

} // namespace

// Its five characters read in base 36.
int pgStateCode(const std::string &state) {
  return static_cast<int>(std::strtol(state.c_str(), nullptr, 36));
}

void throwPgError(pg_result *result, const std::string &connectionText) {
  std::string state = field(result, PG_DIAG_SQLSTATE);
  std::string message = result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : "";
  if (message.empty())
    message = connectionText;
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
