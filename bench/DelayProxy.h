#pragma once
#include <string>
#include <sys/types.h>

// A TCP proxy on loopback for benchmarks: every connection made to it is
// forwarded to a server (a TCP port on loopback, or a Unix socket) and each
// chunk of bytes is held for half the round-trip delay, plus up to a tenth
// of that as jitter, in each direction, in order. It runs in a child
// process of its own until stopped.
class DelayProxy {
public:
  // target: "host:port" with a loopback host, or the path of a Unix socket.
  DelayProxy(std::string target, double roundTripMs);
  ~DelayProxy(); // stops the child
  DelayProxy(const DelayProxy &) = delete;
  DelayProxy &operator=(const DelayProxy &) = delete;

  int port() const { return port_; } // where it listens, on 127.0.0.1

private:
  int port_ = 0;
  pid_t child_ = -1;
};
