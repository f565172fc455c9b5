// The bench's delay proxy as a program of its own, for commands run as
// processes (bulk-bench.sh): a link of a given round trip to a server.
// Usage: delay-proxy TARGET RTT_MS   (TARGET: host:port on loopback, or a Unix socket)
// Prints "port N" for the loopback port it listens on; ends when its input ends.
#include "DelayProxy.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: delay-proxy TARGET RTT_MS\n");
    return 2;
  }
  try {
    DelayProxy proxy(argv[1], std::atof(argv[2]));
    std::cout << "port " << proxy.port() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
