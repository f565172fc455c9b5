#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// Another program started beside the test (tests/<folder>/programs):
// commands go to its stdin, each answered by one line on its stdout. The
// test waits for the answer line, never for a time.
class PeerProcess {
public:
  // program: a file name in the directory of the running test executable.
  PeerProcess(const std::string &program, const std::string &alias, const std::string &table)
      : PeerProcess(program, std::vector<std::string>{alias, table}) {}
  PeerProcess(const std::string &program, const std::vector<std::string> &arguments);
  ~PeerProcess(); // kills it if it still runs
  PeerProcess(const PeerProcess &) = delete;
  PeerProcess &operator=(const PeerProcess &) = delete;

  // Sends a command and returns the answer line.
  std::string ask(const std::string &command);
  // Sends a line without waiting for an answer.
  void send(const std::string &line);
  std::string readLine();
  // Ends its input, then waits for its end: its exit status, or -1 when it did not exit.
  int finish();
  // Ends it at once, as a crash would, and waits until it is gone.
  void kill();

private:
  pid_t pid_ = -1;
  int toPeer_ = -1, fromPeer_ = -1;
  std::string buffered_;
};
