// A TCP proxy between the engine and the test's database server on loopback
// that breaks connections on command, at the exact moment a test needs:
// Usage: fault_proxy <server port on 127.0.0.1>
// Prints "port <n>" for the loopback port it listens on, then takes commands
// on stdin, each answered by one line:
//   close            closes both sides of every connection now
//   orphan           closes the client's side of every connection; the
//                    server's side stays open and silent, so its session lives
//   lose-reply TEXT  forwards the next request that holds TEXT, swallows the
//                    server's answer and closes both sides when it comes
//   lose-request TEXT  swallows the next request that holds TEXT and closes both sides
//   hold TEXT        keeps the next request that holds TEXT, and what follows
//                    it on its connection, until release
//   release          forwards what hold kept
//   stall            forwards nothing more on every connection, closing none:
//                    a path that took the data and went quiet
//   refuse / accept  closes each new connection at once / forwards them again
//   fired            how many lose-reply, lose-request and hold commands took effect
//   turns            how many round trips the clients made since the last turns:
//                    each time one sent again after the server had answered it
// It ends when stdin closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {
struct Pair {
  int client = -1, server = -1;
  bool swallowing = false; // the next answer of the server is lost, then both sides close
  bool stalled = false;
  bool answered = true; // the server's answer came after the client's last request
  std::string held;     // requests kept from the server until release
};

enum class Fault { None, LoseReply, LoseRequest, Hold };

int serverPort = 0;
std::vector<Pair> pairs;
Fault armed = Fault::None;
std::string armedText;
bool refusing = false;
int fired = 0;
long turns = 0;

void closeSide(int &fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

bool writeAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written <= 0)
      return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

int connectToServer() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(serverPort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void accepted(int listener) {
  int client = ::accept(listener, nullptr, nullptr);
  if (client < 0)
    return;
  int server = refusing ? -1 : connectToServer();
  if (server < 0) {
    ::close(client);
    return;
  }
  int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  pairs.push_back({client, server, false, false, true, {}});
}

// Data from the client: forwarded, unless an armed fault takes this request.
void fromClient(Pair &pair) {
  char buffer[65536];
  ssize_t got = ::read(pair.client, buffer, sizeof buffer);
  if (got <= 0) {
    closeSide(pair.client);
    closeSide(pair.server);
    return;
  }
  std::string chunk(buffer, static_cast<size_t>(got));
  if (pair.answered)
    ++turns;
  pair.answered = false;
  if (!pair.held.empty()) {
    pair.held += chunk;
    return;
  }
  if (armed != Fault::None && chunk.find(armedText) != std::string::npos) {
    Fault fault = armed;
    armed = Fault::None;
    ++fired;
    if (fault == Fault::LoseRequest) {
      closeSide(pair.client);
      closeSide(pair.server);
      return;
    }
    if (fault == Fault::Hold) {
      pair.held = chunk;
      return;
    }
    pair.swallowing = true;
  }
  if (!writeAll(pair.server, chunk.data(), chunk.size())) {
    closeSide(pair.client);
    closeSide(pair.server);
  }
}

void fromServer(Pair &pair) {
  char buffer[65536];
  ssize_t got = ::read(pair.server, buffer, sizeof buffer);
  if (got <= 0 || pair.swallowing || !writeAll(pair.client, buffer, static_cast<size_t>(got))) {
    closeSide(pair.client);
    closeSide(pair.server);
  }
  pair.answered = true;
}

std::string command(const std::string &line) {
  std::string word = line.substr(0, line.find(' '));
  std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
  if (word == "close" || word == "orphan") {
    int count = 0;
    for (Pair &pair : pairs) {
      if (pair.client < 0)
        continue;
      ++count;
      closeSide(pair.client);
      if (word == "close")
        closeSide(pair.server);
    }
    return (word == "close" ? "closed " : "orphaned ") + std::to_string(count);
  }
  if ((word == "lose-reply" || word == "lose-request") && !rest.empty()) {
    armed = word == "lose-reply" ? Fault::LoseReply : Fault::LoseRequest;
    armedText = rest;
    return "armed";
  }
  if (word == "hold" && !rest.empty()) {
    armed = Fault::Hold;
    armedText = rest;
    return "armed";
  }
  if (word == "release") {
    int count = 0;
    for (Pair &pair : pairs) {
      if (pair.held.empty())
        continue;
      ++count;
      if (!writeAll(pair.server, pair.held.data(), pair.held.size())) {
        closeSide(pair.client);
        closeSide(pair.server);
      }
      pair.held.clear();
    }
    return "released " + std::to_string(count);
  }
  if (word == "stall") {
    int count = 0;
    for (Pair &pair : pairs)
      if (pair.client >= 0 && !pair.stalled)
        pair.stalled = true, ++count;
    return "stalled " + std::to_string(count);
  }
  if (word == "refuse" || word == "accept") {
    refusing = word == "refuse";
    return refusing ? "refusing" : "accepting";
  }
  if (word == "fired")
    return std::to_string(fired);
  if (word == "turns")
    return std::to_string(std::exchange(turns, 0));
  return "unknown command";
}
} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fault_proxy <server port on 127.0.0.1>\n");
    return 2;
  }
  serverPort = std::atoi(argv[1]);
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    std::perror("fault_proxy");
    return 1;
  }
  std::cout << "port " << ntohs(address.sin_port) << std::endl;

  std::string input;
  for (;;) {
    std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}, {listener, POLLIN, 0}};
    for (const Pair &pair : pairs) {
      // -1 when closed or not to be read: poll passes it by
      watched.push_back({pair.stalled ? -1 : pair.client, POLLIN, 0});
      watched.push_back({pair.stalled ? -1 : pair.server, POLLIN, 0});
    }
    if (::poll(watched.data(), watched.size(), -1) < 0)
      continue;
    if (watched[0].revents) {
      char buffer[4096];
      ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0)
        return 0;
      input.append(buffer, static_cast<size_t>(got));
      for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1))
        std::cout << command(input.substr(0, end)) << std::endl;
    }
    if (watched[1].revents)
      accepted(listener);
    // The pairs as they were when polled; accepted() may have added one after them.
    for (size_t i = 0; i + 2 < watched.size(); i += 2) {
      Pair &pair = pairs[i / 2];
      if (watched[i + 2].revents && pair.client >= 0 && pair.server >= 0)
        fromClient(pair);
      if (watched[i + 3].revents && pair.client >= 0 && pair.server >= 0)
        fromServer(pair);
      else if (watched[i + 3].revents && pair.client < 0 && pair.server >= 0) {
        // An orphaned session's server side: read and let go, so that it stays open.
        char buffer[4096];
        if (::read(pair.server, buffer, sizeof buffer) <= 0)
          closeSide(pair.server);
      }
    }
    std::erase_if(pairs, [](const Pair &pair) { return pair.client < 0 && pair.server < 0; });
  }
}
