// Another program that changes a table file with SQLite alone, the way any
// program may between two reads of the engine.
// Usage: sql_writer <table file> <statements>
#include "tests/support/SqliteFile.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sql_writer <table file> <statements>\n");
    return 2;
  }
  try {
    SqliteFile(argv[1]).exec(argv[2]);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
