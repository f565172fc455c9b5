// Another program that opens tables for writing and ends: exit status 0
// when every table opened, else 1 with the engine's code on its output.
// Usage: table_opener <directory> <table>...
#include "dbengine.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: table_opener <directory> <table>...\n");
    return 2;
  }
  const dbe_api *api = dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;
  if (api->engine_open(&engine) != DBE_OK || api->database_open(engine, argv[1], &database) != DBE_OK)
    return 1;
  int status = 0;
  for (int i = 2; i < argc && status == 0; ++i) {
    dbe_cursor *cursor = nullptr;
    if (api->cursor_open(database, argv[i], DBE_OPEN_READ_WRITE, &cursor) != DBE_OK) {
      std::printf("%s: %x\n", argv[i], api->error_code(engine));
      status = 1;
    }
    api->cursor_close(cursor);
  }
  api->database_close(database);
  api->engine_close(engine);
  return status;
}
