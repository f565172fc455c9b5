/*
 * Runs one pgbouncer as a child process in front of a test's server. The constructor picks a port,
 * writes an auth file and an ini into a temporary folder, forks, and returns once the pooler's
 * Unix socket has appeared. The destructor ends the child and reaps it. They share pid_, which is
 * positive only while there is a child left to signal and reap. Ask missing() first: without the
 * program, the constructor fails only after the fork.
 */
#include "tests/support/ThrowAwayPooler.h"

#include "tests/support/ThrowAwayCluster.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace {
constexpr const char *kProgram = "/usr/sbin/pgbouncer";

// The port in address stays 0, so bind lets the kernel choose an unused loopback port, and
// getsockname reads the choice back in network byte order.
int freePort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (probe < 0 || bind(probe, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
      getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) != 0)
    throw std::runtime_error("no free port for the pooler");
  close(probe);
  return ntohs(address.sin_port);
}

std::string textOf(const std::filesystem::path &file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

std::string ThrowAwayPooler::missing() {
  if (access(kProgram, X_OK) != 0)
    return std::string("no pgbouncer (") + kProgram + "): scripts/install-deps.sh installs it";
  if (geteuid() == 0 && !getpwnam("postgres"))
    return "no postgres user to run pgbouncer as (it refuses root)";
  return ThrowAwayCluster::missing();
}

ThrowAwayPooler::ThrowAwayPooler(const ThrowAwayCluster &server, const Settings &settings)
    : address_(settings.address), user_(server.user()), port_(freePort()) {
  // Looked up before the fork, as getpwnam is no plain system call. Null means the pooler keeps
  // the test's own user.
  const passwd *runAs = geteuid() == 0 ? getpwnam("postgres") : nullptr;
  if (runAs && chown(folder_.path().c_str(), runAs->pw_uid, runAs->pw_gid) != 0)
    throw std::runtime_error("cannot give the pooler's folder to postgres");
  // Every session is trusted, as on the server behind it: nothing here is for real data.
  std::ofstream(folder_ / "users.txt") << '"' << user_ << "\" \"\"\n";
  // These temporary streams are closed at the end of their statements, so both files are complete
  // before the child reads them. The "*" entry passes any database name on to the server.
  std::ofstream(folder_ / "pooler.ini")
      << "[databases]\n"
      << "* = host=" << server.folder() << " port=" << server.port() << "\n"
      << "[pgbouncer]\n"
      << "listen_addr = " << address_ << "\n"
      << "listen_port = " << port_ << "\n"
      << "unix_socket_dir = " << folder_.path().string() << "\n"
      << "auth_type = trust\n"
      << "auth_file = " << (folder_ / "users.txt").string() << "\n"
      << "logfile = " << (folder_ / "pooler.log").string() << "\n"
      << "pool_mode = " << (settings.mode == Mode::Session ? "session" : "transaction") << "\n"
      << "default_pool_size = " << settings.poolSize << "\n"
      << "max_client_conn = 200\n";

  // Built here so that the child needs no memory allocation before execl.
  const std::string ini = (folder_ / "pooler.ini").string();
  int netns = -1;
  if (!settings.networkNamespace.empty()) {
    netns = open(("/run/netns/" + settings.networkNamespace).c_str(), O_RDONLY | O_CLOEXEC);
    if (netns < 0)
      throw std::runtime_error("no network namespace " + settings.networkNamespace);
  }
  pid_ = fork();
  // The namespace is entered before the user changes, because setns needs privileges that setuid
  // gives up.
  if (pid_ == 0) {
    // Only system calls from here on: the test process may run threads.
    if (netns >= 0 && setns(netns, CLONE_NEWNET) != 0)
      _exit(126);
    // Groups go first and the user last: after setuid the process could no longer change its
    // groups.
    if (runAs && (setgroups(0, nullptr) != 0 || setgid(runAs->pw_gid) != 0 || setuid(runAs->pw_uid) != 0))
      _exit(126);
    prctl(PR_SET_PDEATHSIG, SIGKILL); // after setuid, which clears it
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    execl(kProgram, kProgram, "-q", ini.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  if (netns >= 0)
    close(netns);
  if (pid_ < 0)
    throw std::runtime_error("cannot start pgbouncer");
  waitUntilListening();
}

// Its Unix socket is made with its TCP one, and is seen from every network namespace.
void ThrowAwayPooler::waitUntilListening() {
  const std::filesystem::path socket = folder_ / (".s.PGSQL." + std::to_string(port_));
  // 400 waits of 50 ms make the 20 s of the message below.
  for (int wait = 0; wait < 400; ++wait) {
    if (std::filesystem::exists(socket))
      return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped, so its number must not be signalled or waited for again.
      pid_ = -1;
      throw std::runtime_error("pgbouncer ended at its start: " + log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("pgbouncer does not listen after 20 s: " + log());
}

ThrowAwayPooler::~ThrowAwayPooler() {
  if (pid_ <= 0)
    return;
  kill(pid_, SIGTERM); // its immediate shutdown
  // Up to 100 waits of 50 ms, 5 s in all, before SIGKILL; the blocking waitpid then leaves no
  // zombie.
  for (int wait = 0; wait < 100; ++wait) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string ThrowAwayPooler::uri(const std::string &database) const {
  return "postgresql://" + address_ + ":" + std::to_string(port_) + "/" + database + "?user=" + user_;
}

std::string ThrowAwayPooler::log() const { return textOf(folder_ / "pooler.log"); }
