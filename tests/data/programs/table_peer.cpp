// Another program on the same table: opens it through the engine and follows
// commands read line by line from stdin, answering each on stdout:
//   lock <number>               -> "locked" (the lock is held until "unlock" or the end)
//   unlock                      -> "unlocked"
//   set <number> <column> <text> -> "changed" (a text column's new value)
//   delete <number>             -> "deleted"
//   quit
// A failure answers "error <engine text>". Arguments: <alias> <table>.
#include "data/Exceptions.h"
#include "data/Session.h"
#include "dbengine.h"

#include <iostream>
#include <sstream>
#include <string>

namespace {

const dbe_api &api() { return Session().api(); }

void gotoNumber(dbe_cursor *cursor, std::int64_t number) {
  int found = 0;
  Session().check(api().cursor_goto_number(cursor, number, &found));
  if (!found)
    throw Exception("no record " + std::to_string(number));
}

std::string run(dbe_cursor *cursor, dbe_record *record, const std::string &line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "lock") {
    std::int64_t number = 0;
    words >> number;
    gotoNumber(cursor, number);
    Session().check(api().cursor_lock(cursor, record));
    return "locked";
  }
  if (command == "unlock") {
    Session().check(api().cursor_unlock(cursor));
    return "unlocked";
  }
  if (command == "set") {
    std::int64_t number = 0;
    int column = 0;
    std::string text;
    words >> number >> column;
    std::getline(words >> std::ws, text);
    gotoNumber(cursor, number);
    Session().check(api().cursor_lock(cursor, record));
    dbe_value value{};
    value.text = text.c_str();
    value.length = text.size();
    Session().check(api().record_set(record, column, &value));
    Session().check(api().cursor_modify(cursor, record));
    return "changed";
  }
  if (command == "delete") {
    std::int64_t number = 0;
    words >> number;
    gotoNumber(cursor, number);
    Session().check(api().cursor_delete(cursor));
    return "deleted";
  }
  throw Exception("unknown command " + command);
}

// One answer is one line.
std::string oneLine(std::string text) {
  for (char &c : text)
    if (c == '\n')
      c = ' ';
  return text;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: table_peer <alias> <table>\n";
    return 2;
  }
  dbe_cursor *cursor = nullptr;
  dbe_record *record = nullptr;
  try {
    dbe_database *database = Session().database(argv[1]);
    Session().check(api().cursor_open(database, argv[2], DBE_OPEN_READ_WRITE, &cursor));
    Session().check(api().record_new(cursor, &record));
  } catch (const Exception &e) {
    std::cout << "error " << oneLine(e.message()) << std::endl;
    return 1;
  }
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line) && line != "quit";) {
    try {
      std::cout << run(cursor, record, line) << std::endl;
    } catch (const Exception &e) {
      std::cout << "error " << oneLine(e.message()) << std::endl;
    }
  }
  api().record_free(record);
  api().cursor_close(cursor);
  Session().shutdown();
  return 0;
}
