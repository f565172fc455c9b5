#pragma once
#include "tests/support/TempDir.h"

#include <string>
#include <sys/types.h>

class ThrowAwayCluster;

// A connection pooler of the test's own in front of a throw-away server: the
// real pgbouncer with an ini, an auth file, a port and a socket folder of its
// own in a temporary folder, run as the server's user (it refuses root). It
// is stopped with the object however the test ends, and dies with the test
// process; the machine's own pooler service is never touched.
class ThrowAwayPooler {
public:
  enum class Mode { Session, Transaction };
  struct Settings {
    Mode mode = Mode::Session;
    int poolSize = 4;                  // server sessions of one database and role
    std::string address = "127.0.0.1"; // where it listens
    std::string networkNamespace;      // it runs there, when one is named
  };

  // Why no pooler can run here; "" when one can.
  static std::string missing();

  ThrowAwayPooler(const ThrowAwayCluster &server, const Settings &settings);
  ~ThrowAwayPooler();
  ThrowAwayPooler(const ThrowAwayPooler &) = delete;
  ThrowAwayPooler &operator=(const ThrowAwayPooler &) = delete;

  int port() const { return port_; }
  // A database of the server reached through the pooler over TCP.
  std::string uri(const std::string &database) const;
  // What the pooler logged so far, for a failure's message.
  std::string log() const;

private:
  void waitUntilListening();
  TempDir folder_;
  std::string address_, user_;
  int port_ = 0;
  pid_t pid_ = -1;
};
