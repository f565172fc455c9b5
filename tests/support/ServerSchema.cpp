/*
 * Gives a test a uniquely named schema and runs SQL in it, with a new connection for each call.
 * The schema is chosen by the search path inside the URI, so session settings made in one call do
 * not reach the next. When no server can be used, the constructor does not throw: it stores the
 * reason in missing_ and leaves uri_ empty, so callers must look at missing() first.
 */
#include "tests/support/ServerSchema.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace {
std::string withSearchPath(const std::string &uri, const std::string &schema) {
  // %3D is an encoded equals sign, so for schema t70_1 the server receives the option
  // -csearch_path=t70_1.
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

} // namespace

std::vector<std::vector<std::string>> runServerSql(const std::string &uri, const std::string &sql) {
  PGconn *conn = PQconnectdb(uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string text = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("cannot connect: " + text);
  }
  // By default libpq prints notices to standard error, such as the one DROP ... IF EXISTS gives
  // when nothing is there.
  PQsetNoticeProcessor(
      conn, [](void *, const char *) {}, nullptr);
  // PQexec takes several statements in one string and returns the last result; an error stops the
  // ones that follow.
  PGresult *result = PQexec(conn, sql.c_str());
  ExecStatusType status = PQresultStatus(result);
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; status == PGRES_TUPLES_OK && row < PQntuples(result); ++row) {
    rows.emplace_back();
    for (int column = 0; column < PQnfields(result); ++column)
      rows.back().push_back(PQgetisnull(result, row, column) ? "NULL" : PQgetvalue(result, row, column));
  }
  // Copied now, because PQclear frees the message.
  std::string error = PQresultErrorMessage(result);
  PQclear(result);
  PQfinish(conn);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(error + " in: " + sql);
  return rows;
}

ServerSchema::ServerSchema() {
  const char *server = std::getenv("SKLAD_TEST_PG_URI");
  if (!server || !*server) {
    missing_ = "no PostgreSQL server: SKLAD_TEST_PG_URI is not set (scripts/test.sh starts one)";
    return;
  }
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, the counter the objects within one:
  // the second in process 70 is t70_2.
  name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  try {
    // Process ids come round again, so a schema of this name may remain from an earlier run.
    runServerSql(server, "DROP SCHEMA IF EXISTS " + name_ + " CASCADE; CREATE SCHEMA " + name_);
  } catch (const std::exception &error) {
    missing_ = std::string("the PostgreSQL server cannot be used: ") + error.what();
    return;
  }
  uri_ = withSearchPath(server, name_);
}

ServerSchema::~ServerSchema() {
  // No schema was made, and the variable read below may be unset.
  if (!missing_.empty())
    return;
  try {
    runServerSql(std::getenv("SKLAD_TEST_PG_URI"), "DROP SCHEMA IF EXISTS " + name_ + " CASCADE");
  } catch (const std::exception &) {
    // A server stopped by the test; the run's whole database goes with the test command's cluster.
  }
}

std::string ServerSchema::uriThrough(const std::string &serverUri) const {
  return withSearchPath(serverUri, name_);
}

void ServerSchema::exec(const std::string &sql) const { runServerSql(uri_, sql); }

std::string ServerSchema::scalar(const std::string &sql) const {
  auto found = runServerSql(uri_, sql);
  // Also the case for a statement that returns no rows at all, such as an UPDATE.
  if (found.empty() || found[0].empty())
    throw std::runtime_error("no value from: " + sql);
  return found[0][0];
}

std::vector<std::vector<std::string>> ServerSchema::rows(const std::string &sql) const {
  return runServerSql(uri_, sql);
}

std::string ServerSchema::serverScript() {
  const char *script = std::getenv("SKLAD_TEST_PG_SERVER");
  return script ? script : "";
}
