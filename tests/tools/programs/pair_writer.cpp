// Another program that writes a server database without end: each of its
// transactions adds the same number to two tables, so that whoever reads
// both at one moment finds the same numbers in them. It says "writing" once
// the first pair is stored, and on the line "stop" how many pairs it stored.
// Usage: pair_writer <connection URI> <table> <table>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pair_writer <connection URI> <table> <table>\n");
    return 2;
  }
  PGconn *conn = PQconnectdb(argv[1]);
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "%s", PQerrorMessage(conn));
    return 1;
  }
  for (long pair = 1;; ++pair) {
    const std::string n = std::to_string(pair);
    const std::string sql = "BEGIN; INSERT INTO \"" + std::string(argv[2]) + "\" (\"N\") VALUES (" + n +
                            "); INSERT INTO \"" + argv[3] + "\" (\"N\") VALUES (" + n + "); COMMIT";
    PGresult *result = PQexec(conn, sql.c_str());
    const bool stored = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!stored) {
      std::fprintf(stderr, "%s", PQerrorMessage(conn));
      return 1;
    }
    if (pair == 1) {
      std::printf("writing\n");
      std::fflush(stdout);
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0) {
      std::printf("%ld\n", pair);
      std::fflush(stdout);
      PQfinish(conn);
      return 0;
    }
  }
}
