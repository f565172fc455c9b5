// Another program that holds a record lock: opens a table through the
// engine, locks the record of a given number, prints "locked" and then
// waits until it is killed or its standard input ends.
// Usage: lock_holder <directory> <table> <index or -> <record number>
#include "dbengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: lock_holder <directory> <table> <index or -> <record number>\n");
    return 2;
  }
  const dbe_api *api = dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;
  dbe_cursor *cursor = nullptr;
  dbe_record *record = nullptr;
  int found = 0;
  // Everything is freed however it ends, so that the sanitizers' leak check passes it.
  auto closeAll = [&] {
    api->record_free(record);
    api->cursor_close(cursor);
    api->database_close(database);
    api->engine_close(engine);
  };
  if (api->engine_open(&engine) != DBE_OK || api->database_open(engine, argv[1], &database) != DBE_OK ||
      api->cursor_open(database, argv[2], DBE_OPEN_READ_WRITE, &cursor) != DBE_OK ||
      (std::strcmp(argv[3], "-") != 0 && api->cursor_set_index(cursor, argv[3]) != DBE_OK) ||
      api->cursor_goto_number(cursor, std::atoll(argv[4]), &found) != DBE_OK || !found ||
      api->record_new(cursor, &record) != DBE_OK || api->cursor_lock(cursor, record) != DBE_OK) {
    const char *context = "";
    if (engine)
      api->error_entry(engine, 1, nullptr, nullptr, &context);
    std::printf("failed %x %s\n", engine ? api->error_code(engine) : 0, context);
    closeAll();
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  closeAll();
  return 0;
}
