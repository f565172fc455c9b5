// Another workstation posting to a table: opens it through the engine and
// inserts records "<prefix>1" .. "<prefix><count>" one by one, then changes
// the quantity of every one of them. Prints the number of posts the engine
// reported as done and exits 0 when every one was.
// Usage: poster <database> <table> <prefix> <count>
#include "dbengine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: poster <database> <table> <prefix> <count>\n");
    return 2;
  }
  const dbe_api *api = dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;
  dbe_cursor *cursor = nullptr;
  dbe_record *record = nullptr;
  if (api->engine_open(&engine) != DBE_OK || api->database_open(engine, argv[1], &database) != DBE_OK ||
      api->cursor_open(database, argv[2], DBE_OPEN_READ_WRITE, &cursor) != DBE_OK ||
      api->record_new(cursor, &record) != DBE_OK) {
    std::printf("failed %x\n", engine ? api->error_code(engine) : 0);
    return 1;
  }
  int count = std::atoi(argv[4]), done = 0;
  for (int i = 1; i <= count; ++i) {
    std::string name = argv[3] + std::to_string(i);
    api->record_clear(record);
    dbe_value value{};
    value.text = name.c_str();
    value.length = name.size();
    api->record_set(record, 0, &value);
    dbe_value quantity{};
    quantity.integer = 1;
    api->record_set(record, 1, &quantity);
    if (api->cursor_insert(cursor, record) != DBE_OK)
      continue;
    quantity.integer = 2;
    if (api->cursor_lock(cursor, record) == DBE_OK && api->record_set(record, 1, &quantity) == DBE_OK &&
        api->cursor_modify(cursor, record) == DBE_OK)
      ++done;
  }
  std::printf("%d\n", done);
  api->record_free(record);
  api->cursor_close(cursor);
  api->database_close(database);
  api->engine_close(engine);
  return done == count ? 0 : 1;
}
