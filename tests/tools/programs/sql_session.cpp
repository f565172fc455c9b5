// Another program's session on a server database, held open: each line of
// its input runs as SQL in that one session, answered by "done" or the
// server's error on one line. It ends when its input ends.
// Usage: sql_session <connection URI>
#include <libpq-fe.h>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sql_session <connection URI>\n");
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
    std::string answer =
        status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "done" : PQerrorMessage(conn);
    PQclear(result);
    for (char &c : answer)
      if (c == '\n')
        c = ' ';
    std::cout << answer << std::endl;
  }
  PQfinish(conn);
  return 0;
}
