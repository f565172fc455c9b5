// Many processes changing one table through the engine at once, for a
// time: each inserts, modifies and deletes records of its own and now and
// then holds a lock on another's record, remembering what the engine told
// it was stored and what it refused. Afterwards each reads the table and
// counts its records that are lost (told stored, not there as stored),
// doubled (there more than once) and ghosts (refused, yet there).
//
// Usage: load-bench TARGET [processes] [seconds]   (default: 32 processes, 60 s)
// TARGET: a directory for the table file, or postgresql://... (libpq's
// connection URI); its table LOAD is made anew.
#include "dbengine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

const dbe_api &api() { return *dbe_get_api(DBE_API_VERSION); }

[[noreturn]] void fail(const char *what, dbe_result result) {
  std::fprintf(stderr, "load-bench: %s: %s (%d)\n", what, api().code_text(result), result);
  std::exit(1);
}

void check(dbe_result result, const char *what) {
  if (result != DBE_OK)
    fail(what, result);
}

enum Column { kTag, kOwner, kValue };

// One process's connection to the table.
struct Table {
  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;
  dbe_cursor *cursor = nullptr;
  dbe_record *record = nullptr;

  explicit Table(const std::string &target) {
    check(api().engine_open(&engine), "engine_open");
    check(api().database_open(engine, target.c_str(), &database), "database_open");
    check(api().cursor_open(database, "LOAD", DBE_OPEN_READ_WRITE, &cursor), "cursor_open");
    check(api().cursor_set_index(cursor, "Tag"), "set_index");
    check(api().record_new(cursor, &record), "record_new");
  }
  ~Table() {
    api().record_free(record);
    api().cursor_close(cursor);
    api().database_close(database);
    api().engine_close(engine);
  }
  bool locate(const std::string &tag) {
    int found = 0;
    return api().cursor_locate(cursor, kTag, tag.c_str(), DBE_LOCATE_EXACT, &found) == DBE_OK && found;
  }
  void setNumber(int column, int64_t number) {
    dbe_value value{};
    value.integer = number;
    check(api().record_set(record, column, &value), "record_set");
  }
};

// How many of a process's newest records it changes, and the others lock.
constexpr int kNewest = 200;

std::string tagOf(int owner, int serial) { return std::to_string(owner) + "-" + std::to_string(serial); }

struct Tally {
  long changes = 0, refused = 0, lost = 0, doubled = 0, ghosts = 0;
  long held = 0; // locks held on another's record
};

// What one process does, and what it finds afterwards.
Tally work(const std::string &target, int owner, int processes, Clock::time_point until) {
  Tally tally;
  std::map<int, int64_t> stored;   // serial -> value, as the engine said it stored it
  std::vector<int> refusedInserts; // serials the engine said it did not store
  std::mt19937 random(static_cast<unsigned>(owner) * 7919u + 1);
  int nextSerial = 0;
  {
    Table table(target);
    while (Clock::now() < until) {
      const int choice = static_cast<int>(random() % 100) / 10 + (random() % 100 == 0 ? 10 : 0);
      if (choice < 4 || stored.size() < 5) {
        const int serial = ++nextSerial;
        const int64_t value = random() % 100000;
        api().record_clear(table.record);
        const std::string tag = tagOf(owner, serial);
        dbe_value text{};
        text.text = tag.c_str();
        text.length = tag.size();
        check(api().record_set(table.record, kTag, &text), "record_set");
        table.setNumber(kOwner, owner);
        table.setNumber(kValue, value);
        if (api().cursor_insert(table.cursor, table.record) == DBE_OK) {
          stored[serial] = value;
          ++tally.changes;
        } else {
          refusedInserts.push_back(serial);
          ++tally.refused;
        }
        continue;
      }
      if (choice >= 10) { // now and then, another's record held longer than a lock is waited for
        // Among the others' newest records, the ones they change: they have
        // made about as many as this one, give or take some tens.
        const int serial = nextSerial - static_cast<int>(random() % kNewest);
        const std::string tag = tagOf(static_cast<int>(random() % processes), serial);
        if (table.locate(tag) && api().cursor_lock(table.cursor, table.record) == DBE_OK) {
          ++tally.held;
          usleep(300000);
          api().cursor_unlock(table.cursor);
        }
        continue;
      }
      // One of its newest records, where the others' locks are.
      auto at =
          std::prev(stored.end(), 1 + static_cast<long>(random() % std::min<size_t>(stored.size(), kNewest)));
      if (!table.locate(tagOf(owner, at->first)))
        fail("a stored record is not found", DBE_ERR_RECORD_NOT_FOUND);
      if (choice < 9) {
        const int64_t value = random() % 100000;
        dbe_result result = api().cursor_lock(table.cursor, table.record);
        if (result == DBE_OK) {
          table.setNumber(kValue, value);
          result = api().cursor_modify(table.cursor, table.record);
          if (result != DBE_OK)
            api().cursor_unlock(table.cursor);
        }
        if (result == DBE_OK) {
          at->second = value;
          ++tally.changes;
        } else {
          ++tally.refused;
        }
      } else {
        if (api().cursor_delete(table.cursor) == DBE_OK) {
          stored.erase(at);
          ++tally.changes;
        } else {
          ++tally.refused;
        }
      }
    }
  }

  // What is there now, read on a connection of its own.
  Table table(target);
  std::map<int, std::vector<int64_t>> found;
  int there = 0;
  for (check(api().cursor_first(table.cursor, &there), "first"); there;) {
    check(api().cursor_read(table.cursor, table.record), "read");
    dbe_value tag{}, value{};
    check(api().record_get(table.record, kTag, &tag), "record_get");
    check(api().record_get(table.record, kValue, &value), "record_get");
    const std::string text(tag.text, tag.length);
    const std::string mine = std::to_string(owner) + "-";
    if (text.rfind(mine, 0) == 0)
      found[std::atoi(text.c_str() + mine.size())].push_back(value.integer);
    int64_t moved = 0;
    check(api().cursor_move(table.cursor, 1, &moved), "move");
    there = moved == 1;
  }
  for (const auto &[serial, value] : stored) {
    auto at = found.find(serial);
    if (at == found.end() || at->second.front() != value)
      ++tally.lost;
  }
  for (const auto &[serial, values] : found)
    if (values.size() > 1)
      ++tally.doubled;
  for (int serial : refusedInserts)
    if (found.count(serial))
      ++tally.ghosts;
  return tally;
}

void makeTable(const std::string &target) {
  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;
  check(api().engine_open(&engine), "engine_open");
  check(api().database_open(engine, target.c_str(), &database), "database_open");
  if (const char *path = api().database_table_path(database, "LOAD")) {
    if (std::filesystem::exists(path)) // a table file: made anew
      for (const char *suffix : {"", "-wal", "-shm", ".lck"})
        std::filesystem::remove(std::string(path) + suffix);
    else
      fail("the table LOAD exists on the server; drop it first", DBE_ERR_TABLE_EXISTS);
  }
  check(
      api().database_create_table(database, "LOAD", "Tag VARCHAR(20) NOT NULL, Owner INTEGER, Value INTEGER"),
      "create table");
  check(api().database_create_index(database, "LOAD", "Tag", "Tag"), "create index");
  api().database_close(database);
  api().engine_close(engine);
}
} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: load-bench TARGET [processes] [seconds]\n");
    return 2;
  }
  std::string target = argv[1];
  if (target.find(':') == std::string::npos)
    target = std::filesystem::absolute(target).string();
  const int processes = argc > 2 ? std::atoi(argv[2]) : 32;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
  makeTable(target);

  const auto until = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::pair<pid_t, int>> children;
  for (int owner = 0; owner < processes; ++owner) {
    int ends[2];
    if (pipe(ends) != 0)
      return 1;
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      const Tally tally = work(target, owner, processes, until);
      dprintf(ends[1], "%ld %ld %ld %ld %ld %ld\n", tally.changes, tally.refused, tally.lost, tally.doubled,
              tally.ghosts, tally.held);
      _exit(0);
    }
    close(ends[1]);
    children.emplace_back(child, ends[0]);
  }
  Tally total;
  int failed = 0;
  for (const auto &[child, end] : children) {
    FILE *in = fdopen(end, "r");
    Tally tally;
    if (std::fscanf(in, "%ld %ld %ld %ld %ld %ld", &tally.changes, &tally.refused, &tally.lost,
                    &tally.doubled, &tally.ghosts, &tally.held) != 6)
      ++failed;
    std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    total.changes += tally.changes;
    total.refused += tally.refused;
    total.lost += tally.lost;
    total.doubled += tally.doubled;
    total.ghosts += tally.ghosts;
    total.held += tally.held;
  }
  std::printf(
      "%d processes, %d s: changes=%ld (%.0f/s) refused=%ld lost=%ld doubled=%ld refused-but-stored=%ld "
      "others'-records-held=%ld failed-processes=%d\n",
      processes, seconds, total.changes, static_cast<double>(total.changes) / seconds, total.refused,
      total.lost, total.doubled, total.ghosts, total.held, failed);
  return total.lost || total.doubled || total.ghosts || failed ? 1 : 0;
}
