// A writer the attacks run against a table of two columns (Name VARCHAR(30),
// Kolvo INTEGER), through the engine.
//   table_writer <directory> <table> posts <name>
//     inserts "<name>-<n>" for n = 1, 2, ... for ever, and changes every
//     third record just inserted to Kolvo = n; after each post is stored it
//     prints "inserted <n>" or "modified <n>", so whoever kills it knows
//     what must be in the table.
//   table_writer <directory> <table> churn <name> <rounds>
//     inserts a record and deletes it again, rounds times; prints
//     "rounds <r> refused <code>=<times> ..." for every refused post.
//   table_writer <directory> <table> modify <kolvo>
//     changes the first record's Kolvo, without locking it first; prints
//     "writing" just before, then "modified" or "refused <code>".
#include "dbengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {
const dbe_api *api = dbe_get_api(DBE_API_VERSION);

dbe_value textValue(const std::string &text) {
  dbe_value value{};
  value.text = text.c_str();
  value.length = text.size();
  return value;
}

dbe_value integerValue(int64_t integer) {
  dbe_value value{};
  value.integer = integer;
  return value;
}

int posts(dbe_cursor *cursor, dbe_record *record, const std::string &name) {
  for (int64_t n = 1;; ++n) {
    std::string text = name + "-" + std::to_string(n);
    dbe_value nameValue = textValue(text), kolvo = integerValue(0);
    api->record_clear(record);
    if (api->record_set(record, 0, &nameValue) != DBE_OK || api->record_set(record, 1, &kolvo) != DBE_OK ||
        api->cursor_insert(cursor, record) != DBE_OK)
      return 1;
    std::printf("inserted %lld\n", static_cast<long long>(n));
    std::fflush(stdout);
    if (n % 3 != 0)
      continue;
    dbe_value changed = integerValue(n);
    if (api->cursor_lock(cursor, record) != DBE_OK || api->record_set(record, 1, &changed) != DBE_OK ||
        api->cursor_modify(cursor, record) != DBE_OK)
      return 1;
    std::printf("modified %lld\n", static_cast<long long>(n));
    std::fflush(stdout);
  }
}

int churn(dbe_engine *engine, dbe_cursor *cursor, dbe_record *record, const std::string &name, int rounds) {
  std::map<int, int> refused;
  for (int round = 0; round < rounds; ++round) {
    std::string text = name + "-" + std::to_string(round);
    dbe_value nameValue = textValue(text), kolvo = integerValue(round);
    api->record_clear(record);
    api->record_set(record, 0, &nameValue);
    api->record_set(record, 1, &kolvo);
    if (api->cursor_insert(cursor, record) != DBE_OK) {
      ++refused[api->error_code(engine)];
      continue;
    }
    if (api->cursor_delete(cursor) != DBE_OK)
      ++refused[api->error_code(engine)];
  }
  std::printf("rounds %d", rounds);
  for (auto [code, times] : refused)
    std::printf(" refused %x=%d", code, times);
  std::printf("\n");
  return 0;
}
int modifyFirst(dbe_engine *engine, dbe_cursor *cursor, dbe_record *record, int64_t kolvo) {
  int found = 0;
  if (api->cursor_goto_number(cursor, 1, &found) != DBE_OK || !found ||
      api->cursor_read(cursor, record) != DBE_OK)
    return 1;
  dbe_value changed = integerValue(kolvo);
  api->record_set(record, 1, &changed);
  std::printf("writing\n");
  std::fflush(stdout);
  if (api->cursor_modify(cursor, record) == DBE_OK)
    std::printf("modified\n");
  else
    std::printf("refused %x\n", api->error_code(engine));
  return 0;
}
} // namespace

int main(int argc, char **argv) {
  if (argc < 5 || (std::strcmp(argv[3], "churn") == 0 && argc != 6)) {
    std::fprintf(
        stderr,
        "usage: table_writer <directory> <table> posts <name> | churn <name> <rounds> | modify <kolvo>\n");
    return 2;
  }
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
  int status = std::strcmp(argv[3], "posts") == 0 ? posts(cursor, record, argv[4])
               : std::strcmp(argv[3], "modify") == 0
                   ? modifyFirst(engine, cursor, record, std::atoll(argv[4]))
                   : churn(engine, cursor, record, argv[4], std::atoi(argv[5]));
  if (status != 0)
    std::printf("failed %x\n", api->error_code(engine));
  api->record_free(record);
  api->cursor_close(cursor);
  api->database_close(database);
  api->engine_close(engine);
  return status;
}
