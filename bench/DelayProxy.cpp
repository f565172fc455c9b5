/*
 * Forwards loopback connections to one server and holds the bytes back on the way, so that a
 * benchmark sees a link of a chosen round trip. The constructor listens, then forks; the child
 * runs one poll loop for all connections while the parent keeps only the port and the child's
 * process id. Each connection is a pair of lanes, one a direction: bytes read at one end are
 * queued with the moment they fall due and sent at the other end once that moment has passed. The
 * destructor ends the child.
 */
#include "DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Reads errno, so it must be called straight after the call that failed.
[[noreturn]] void fail(const std::string &what) {
  throw std::runtime_error("delay proxy: " + what + ": " + std::strerror(errno));
}

// A target that begins with '/' is a Unix socket's path; anything else is split at its last colon
// into host and port. The host must be a numeric address, since inet_pton looks up no names.
int connectTo(const std::string &target) {
  if (!target.empty() && target.front() == '/') {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the field is refused too: strcpy also writes the closing zero.
    if (target.size() >= sizeof address.sun_path)
      throw std::runtime_error("delay proxy: socket path too long: " + target);
    std::strcpy(address.sun_path, target.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
      fail("connect " + target);
    return fd;
  }
  auto colon = target.rfind(':');
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(target.c_str() + colon + 1)));
  // Without a colon, npos + 1 wraps to 0, so the port above was read from the start of the text;
  // this test then rejects the target before that port is used.
  if (colon == std::string::npos ||
      inet_pton(AF_INET, target.substr(0, colon).c_str(), &address.sin_addr) != 1 ||
      (ntohl(address.sin_addr.s_addr) >> 24) != 127)
    throw std::runtime_error("delay proxy: forwards to loopback only, not " + target);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    fail("connect " + target);
  int on = 1;
  // Without this the kernel may hold small writes back to join them, which would add a delay of
  // its own to the one being simulated.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Bytes read from one end, due at the other end at a moment.
struct Chunk {
  Clock::time_point due;
  std::vector<char> bytes;
  // How much of bytes has been sent; a partial send goes on from here.
  size_t written = 0;
};

// One direction of a connection.
struct Lane {
  int from = -1, to = -1;
  std::deque<Chunk> queue;
  bool closed = false; // from has ended
};

struct Link {
  Lane up, down; // client to server, server to client
  // One direction that has ended and delivered its queue is enough to end the whole link.
  bool finished() const { return (up.closed && up.queue.empty()) || (down.closed && down.queue.empty()); }
};

class Forwarder {
public:
  Forwarder(int listener, std::string target, double roundTripMs)
      : listener_(listener), target_(std::move(target)),
        oneWay_(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(roundTripMs / 2))),
        jitter_(0, roundTripMs / 20) {}

  [[noreturn]] void run() {
    for (;;) {
      // The listener is entry 0, and each link adds four: up.from, up.to, down.from, down.to. The
      // second link's lanes thus start at entries 5 and 7, and the loop after the poll must walk
      // the lanes in this same order.
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (auto &link : links_)
        for (Lane *lane : {&link->up, &link->down}) {
          fds.push_back({lane->from, static_cast<short>(lane->closed ? 0 : POLLIN), 0});
          // Room to write is asked for only when a chunk is due. Otherwise a socket that is nearly
          // always writable would wake the loop at once, over and over.
          bool due = !lane->queue.empty() && lane->queue.front().due <= Clock::now();
          fds.push_back({lane->to, static_cast<short>(due ? POLLOUT : 0), 0});
        }
      timespec wait{};
      ppoll(fds.data(), fds.size(), timeout(wait), nullptr);
      if (fds[0].revents & POLLIN)
        accept();
      size_t at = 1;
      for (auto &link : links_)
        for (Lane *lane : {&link->up, &link->down}) {
          // A link accepted in this pass has no entries in fds yet; the bound keeps it from being
          // read until the next poll.
          if (at < fds.size() && (fds[at].revents & (POLLIN | POLLHUP | POLLERR)))
            read(*lane);
          at += 2;
          write(*lane);
        }
      std::erase_if(links_, [](const std::unique_ptr<Link> &link) {
        if (!link->finished())
          return false;
        close(link->up.from);
        close(link->up.to);
        return true;
      });
    }
  }

private:
  // Until the soonest chunk is due, to the microsecond; none: no chunk waits.
  const timespec *timeout(timespec &wait) const {
    auto soonest = Clock::time_point::max();
    for (auto &link : links_)
      for (const Lane *lane : {&link->up, &link->down})
        if (!lane->queue.empty())
          soonest = std::min(soonest, lane->queue.front().due);
    if (soonest == Clock::time_point::max())
      return nullptr;
    // An overdue chunk gives a negative wait, which ppoll refuses, so it becomes 0. A chunk due in
    // 2.5 ms gives 0 seconds and 2500000 nanoseconds.
    auto nanoseconds = std::max<int64_t>(0, std::chrono::nanoseconds(soonest - Clock::now()).count());
    wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return &wait;
  }

  void accept() {
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0)
      return;
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int server = connectTo(target_);
    auto link = std::make_unique<Link>();
    // The two lanes share the same two sockets crosswise, so closing the ends of one lane closes
    // the link.
    link->up.from = link->down.to = client;
    link->up.to = link->down.from = server;
    links_.push_back(std::move(link));
  }

  void read(Lane &lane) {
    char buffer[65536];
    ssize_t got = ::read(lane.from, buffer, sizeof buffer);
    if (got <= 0) {
      lane.closed = true;
      return;
    }
    // Never before the chunk ahead of it: the jitter keeps the order.
    auto due = Clock::now() + oneWay_ +
               std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double, std::milli>(jitter_(random_)));
    // If the last chunk is due at 5.4 ms and this one drew 5.1 ms, it waits until 5.4 ms as well.
    if (!lane.queue.empty())
      due = std::max(due, lane.queue.back().due);
    lane.queue.push_back({due, std::vector<char>(buffer, buffer + got), 0});
  }

  // Sends what is due without ever blocking, as one slow receiver would hold up all the other
  // links. A full socket leaves the rest of the chunk queued for a later pass; any other error
  // drops the queue and closes the lane. MSG_NOSIGNAL turns a write to a closed peer into such an
  // error instead of a signal that ends the child.
  void write(Lane &lane) {
    while (!lane.queue.empty() && lane.queue.front().due <= Clock::now()) {
      Chunk &chunk = lane.queue.front();
      ssize_t put = ::send(lane.to, chunk.bytes.data() + chunk.written, chunk.bytes.size() - chunk.written,
                           MSG_DONTWAIT | MSG_NOSIGNAL);
      if (put < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
          return;
        lane.queue.clear();
        lane.closed = true;
        return;
      }
      chunk.written += static_cast<size_t>(put);
      if (chunk.written < chunk.bytes.size())
        return;
      lane.queue.pop_front();
    }
    if (lane.closed && lane.queue.empty())
      shutdown(lane.to, SHUT_WR);
  }

  int listener_;
  std::string target_;
  Clock::duration oneWay_;
  // The fixed seed gives the same sequence of jitter values in each run.
  std::mt19937 random_{12345};
  std::uniform_real_distribution<double> jitter_;
  std::vector<std::unique_ptr<Link>> links_;
};
} // namespace

DelayProxy::DelayProxy(std::string target, double roundTripMs) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at 0, so the kernel picks a free one and getsockname reads it back. Listening
  // starts before the fork: a client may connect as soon as the constructor returns, even if the
  // child has not yet reached its loop.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    fail("listen");
  port_ = ntohs(address.sin_port);
  child_ = fork();
  if (child_ < 0)
    fail("fork");
  if (child_ == 0) {
    try {
      Forwarder(listener, std::move(target), roundTripMs).run();
    } catch (const std::exception &error) {
      std::fprintf(stderr, "%s\n", error.what());
    }
    // The loop is left only by an exception. _exit keeps the child from running the exit handlers
    // and flushing the buffers it copied from the parent.
    _exit(1);
  }
  close(listener);
}

DelayProxy::~DelayProxy() {
  if (child_ > 0) {
    kill(child_, SIGTERM);
    // Collects the ended child, which would otherwise stay behind as a zombie.
    waitpid(child_, nullptr, 0);
  }
}
