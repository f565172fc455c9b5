// Checks a table that table_writer posted to, after it was killed: the file
// is whole (PRAGMA integrity_check) and holds every post the writer reported.
// Prints "ok <records>" or what is missing; exit status 0 when all is there.
// Usage: table_check <table file> <table> <writer's name> <writer's output>
#include "tests/support/SqliteFile.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: table_check <table file> <table> <writer's name> <writer's output>\n");
    return 2;
  }
  try {
    SqliteFile file(argv[1]);
    const std::string table = argv[2], name = argv[3];
    const std::string integrity = file.scalar("PRAGMA integrity_check");
    if (integrity != "ok") {
      std::printf("damaged: %s\n", integrity.c_str());
      return 1;
    }
    std::map<std::string, std::string> stored; // Name -> Kolvo
    for (const auto &row : file.rows("SELECT Name, Kolvo FROM " + table))
      stored[row.at(0)] = row.at(1);
    std::ifstream log(argv[4]);
    int missing = 0;
    for (std::string line; std::getline(log, line);) {
      std::istringstream words(line);
      std::string what;
      long long n = 0;
      if (!(words >> what >> n) || (what != "inserted" && what != "modified"))
        continue;
      auto found = stored.find(name + "-" + std::to_string(n));
      const std::string kolvo = found == stored.end() ? "none" : found->second;
      if (kolvo == "none" || (what == "modified" && kolvo != std::to_string(n))) {
        std::printf("lost: %s %lld (Kolvo %s)\n", what.c_str(), n, kolvo.c_str());
        ++missing;
      }
    }
    if (missing > 0)
      return 1;
    std::printf("ok %zu\n", stored.size());
    return 0;
  } catch (const std::exception &error) {
    std::printf("failed: %s\n", error.what());
    return 1;
  }
}
