#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// A helper program of build/bin run as a separate process.
class OtherProgram {
public:
  // Starts the program with arguments; its standard output is readable.
  OtherProgram(const std::string &name, const std::vector<std::string> &arguments);
  ~OtherProgram(); // kills it if it still runs
  OtherProgram(const OtherProgram &) = delete;
  OtherProgram &operator=(const OtherProgram &) = delete;

  // The next line it writes (blocking), without the line feed; "" at its end.
  std::string readLine();
  // Kills it with SIGKILL and waits for its end.
  void kill();
  // Waits for its end; its exit status.
  int wait();

  // Runs a program to its end; its exit status.
  static int run(const std::string &name, const std::vector<std::string> &arguments);

private:
  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
};
