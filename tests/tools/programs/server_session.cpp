// Another program's session on a server database, held open: each line of
// its standard input is run as statements and answered on one line, "ok"
// or the server's error; it ends with its input.
// Usage: server_session <connection URI>
#include <libpq-fe.h>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: server_session <connection URI>\n");
    return 2;
  }
  PGconn *conn = PQconnectdb(argv[1]);
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "%s", PQerrorMessage(conn));
    return 1;
  }
  for (std::string line; std::getline(std::cin, line);) {
    PGresult *result = PQexec(conn, line.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    std::string answer =
        status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "ok" : PQerrorMessage(conn);
    for (char &ch : answer)
      ch = ch == '\n' ? ' ' : ch;
    std::cout << answer << std::endl;
  }
  PQfinish(conn);
  return 0;
}
