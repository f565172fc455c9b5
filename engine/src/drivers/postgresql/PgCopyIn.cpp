// A COPY ... FROM STDIN through the connection: the records of a bulk write
// in one stream, two round trips however many they are.
#include "drivers/postgresql/PgConnection.h"

#include "Driver.h"
#include "EngineError.h"
#include "drivers/postgresql/PgError.h"
#include "drivers/postgresql/PgRoundTrips.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
// The line of the data a COPY's failure is about: a line of its context
// begins "COPY <table>, line <n>" (the word in the server's language).
int64_t lineNamed(const pg_result *result) {
  const char *context = PQresultErrorField(result, PG_DIAG_CONTEXT);
  if (!context)
    return 0;
  std::string_view text(context);
  size_t copy = text.rfind("COPY ", 0) == 0 ? 0 : text.find("\nCOPY ");
  if (copy == std::string_view::npos)
    return 0;
  const char *at = std::strchr(context + copy, ',');
  if (!at)
    return 0;
  for (++at; *at && *at != ',' && *at != '\n' && !std::isdigit(static_cast<unsigned char>(*at));)
    ++at;
  return std::isdigit(static_cast<unsigned char>(*at)) ? std::strtoll(at, nullptr, 10) : 0;
}
} // namespace

void PgConnection::failCopy(pg_result *result) {
  const int64_t line = result ? lineNamed(result) : 0;
  try {
    fail(result);
  } catch (const EngineError &error) {
    if (line > 0 && error.code() != DBE_ERR_SERVER_LOST)
      throw BulkRecordError(error, line);
    throw;
  }
}

pg_result *PgConnection::startCopy(const std::string &sql) {
  ensureConnected();
  if (PQsendQuery(conn_, ("SET LOCAL statement_timeout = 0; " + sql).c_str()) != 1)
    fail(nullptr);
  countRoundTrip();
  pg_result *result = nextResult();
  while (PQresultStatus(result) == PGRES_COMMAND_OK) { // the setting's
    PQclear(result);
    result = nextResult();
  }
  return result;
}

pg_result *PgConnection::restOfAnswerFailure() {
  pg_result *failed = nullptr;
  while (pg_result *result = nextResult()) {
    if (!failed && PQresultStatus(result) != PGRES_COMMAND_OK)
      failed = result;
    else
      PQclear(result);
  }
  return failed;
}

void PgConnection::copyIn(const std::string &sql) {
  pg_result *result = startCopy(sql);
  if (PQresultStatus(result) == PGRES_COPY_IN) {
    PQclear(result);
    return;
  }
  while (pg_result *more = nextResult()) // the rest of the answer, before the failure is told
    PQclear(more);
  fail(result);
}

void PgConnection::copyData(const std::string &data) {
  if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) == 1)
    return;
  // The server refused the stream (its answer says why) or the connection broke.
  failCopy(restOfAnswerFailure());
}

PgResult PgConnection::copyEnd() {
  if (PQputCopyEnd(conn_, nullptr) != 1)
    lost(PQerrorMessage(conn_));
  countRoundTrip();
  pg_result *answer = nullptr, *failed = nullptr;
  while (pg_result *result = nextResult()) {
    if (!failed && PQresultStatus(result) != PGRES_COMMAND_OK)
      failed = result;
    else if (!answer && !failed)
      answer = result;
    else
      PQclear(result);
  }
  if (failed || !answer) {
    PQclear(answer);
    failCopy(failed);
  }
  return PgResult(answer);
}

void PgConnection::copyAbandon() {
  if (!conn_)
    return;
  try {
    if (PQputCopyEnd(conn_, "the bulk write was given up") != 1) {
      drop();
      return;
    }
    countRoundTrip();
    while (pg_result *result = nextResult())
      PQclear(result);
  } catch (const EngineError &) {
    // No answer: the connection was dropped, and its transaction with it.
  }
}
