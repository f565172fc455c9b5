#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// The admin command with its standard error on a pseudo-terminal, as a
// person at a terminal runs it, and its standard input a pipe the test
// writes as slowly as it likes. The terminal is raw: what it receives are
// the bytes the command wrote. Killed if it still runs at the end.
class DbengineOnTerminal {
public:
  explicit DbengineOnTerminal(const std::vector<std::string> &args);
  ~DbengineOnTerminal();
  DbengineOnTerminal(const DbengineOnTerminal &) = delete;
  DbengineOnTerminal &operator=(const DbengineOnTerminal &) = delete;

  // To its standard input.
  void write(const std::string &text);
  // What the terminal has shown so far, after waiting up to milliseconds for more.
  const std::string &shown(int milliseconds);
  // Ends its input and reads the terminal to the command's end: its exit status (-1: it did not exit).
  int finish();

private:
  bool readTerminal(int milliseconds); // false once the command closed it

  pid_t pid_ = -1;
  int input_ = -1, terminal_ = -1;
  std::string shown_;
};
