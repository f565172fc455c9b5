// A COPY ... TO STDOUT through the connection: a whole table's records in
// one round trip, at the pace the network carries them, never all in memory.
#include "drivers/postgresql/PgConnection.h"

#include "EngineError.h"
#include "drivers/postgresql/PgError.h"

#include <libpq-fe.h>

void PgConnection::copyOut(const std::string &sql,
                           const std::function<bool(const char *line, size_t size)> &visit) {
  pg_result *started = startCopy(sql);
  if (PQresultStatus(started) != PGRES_COPY_OUT) {
    while (pg_result *more = nextResult())
      PQclear(more);
    fail(started);
  }
  PQclear(started);
  while (true) {
    char *line = nullptr;
    const int size = PQgetCopyData(conn_, &line, 1);
    if (size == 0) {
      awaitSocket();
      if (!PQconsumeInput(conn_))
        lost(PQerrorMessage(conn_));
      continue;
    }
    if (size < 0)
      break; // -1: the data ended; -2: the connection broke, which the answer says
    bool more = false;
    try {
      // A line ends with its newline.
      more = visit(line, size > 0 && line[size - 1] == '\n' ? size - 1 : size);
    } catch (...) {
      PQfreemem(line);
      drop(); // the rest of the answer is still on its way
      throw;
    }
    PQfreemem(line);
    if (!more) {
      drop();
      return;
    }
  }
  pg_result *failed = restOfAnswerFailure();
  if (failed || PQstatus(conn_) != CONNECTION_OK)
    fail(failed);
}
