// Another program on the stock table, driven line by line from stdin, each
// command answered by one line on stdout:
//   lock <record number>  -> "locked": a record lock through the engine, held until "unlock"
//   unlock                -> "unlocked"
//   sql <statements>      -> "done": run with SQLite alone on the table file
//   begin                 -> "begun": a write transaction on the table file, held open
//   commit after <ms>     -> "later" at once; the transaction is committed after <ms>
//                            milliseconds, then "committed"
//   quit
// A failure answers "error <text>". Arguments: <alias> <table> <table file>.
#include "data/Exceptions.h"
#include "data/Session.h"
#include "tests/support/SqliteFile.h"
#include "dbengine.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Peer {
  dbe_cursor *cursor = nullptr;
  dbe_record *record = nullptr;
  std::string file;
  std::unique_ptr<SqliteFile> writer; // holds the open write transaction

  const dbe_api &api() const { return Session().api(); }

  std::string run(const std::string &line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "lock") {
      std::int64_t number = 0;
      words >> number;
      int found = 0;
      Session().check(api().cursor_goto_number(cursor, number, &found));
      if (!found)
        throw Exception("no record " + std::to_string(number));
      Session().check(api().cursor_lock(cursor, record));
      return "locked";
    }
    if (command == "unlock") {
      Session().check(api().cursor_unlock(cursor));
      return "unlocked";
    }
    if (command == "sql") {
      std::string statements;
      std::getline(words >> std::ws, statements);
      SqliteFile(file).exec(statements);
      return "done";
    }
    if (command == "begin") {
      writer = std::make_unique<SqliteFile>(file);
      writer->exec("BEGIN IMMEDIATE");
      return "begun";
    }
    if (command == "commit") {
      std::string after;
      int milliseconds = 0;
      words >> after >> milliseconds;
      std::cout << "later" << std::endl;
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      writer->exec("COMMIT");
      writer.reset();
      return "committed";
    }
    throw Exception("unknown command " + command);
  }
};

std::string oneLine(std::string text) {
  for (char &c : text)
    if (c == '\n' || c == '\r')
      c = ' ';
  return text;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: stock_peer <alias> <table> <table file>\n";
    return 2;
  }
  Peer peer;
  peer.file = argv[3];
  try {
    dbe_database *database = Session().database(argv[1]);
    Session().check(Session().api().cursor_open(database, argv[2], DBE_OPEN_READ_WRITE, &peer.cursor));
    Session().check(Session().api().record_new(peer.cursor, &peer.record));
  } catch (const std::exception &e) {
    std::cout << "error " << oneLine(e.what()) << std::endl;
    return 1;
  }
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line) && line != "quit";) {
    try {
      std::cout << peer.run(line) << std::endl;
    } catch (const std::exception &e) {
      std::cout << "error " << oneLine(e.what()) << std::endl;
    }
  }
  peer.writer.reset();
  Session().api().record_free(peer.record);
  Session().api().cursor_close(peer.cursor);
  Session().shutdown();
  return 0;
}
