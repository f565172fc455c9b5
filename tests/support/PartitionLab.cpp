/*
 * Builds two network namespaces joined by a virtual link, runs a throw-away database server in
 * one, and lets a test thread enter the other as its workstation. Packets between them are dropped
 * by an nftables table on the workstation's side, which heal deletes again. Names carry the
 * process id, so that a later run can tell the labs of dead processes from those still in use.
 */
#include "tests/support/PartitionLab.h"

#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace {
// The link's addresses exist only inside the lab's two namespaces.
constexpr const char *kServerAddress = "10.77.0.1";
constexpr const char *kWorkstationAddress = "10.77.0.2";
constexpr const char *kCutTable = "sklad_cut";

// Process 4121 gets "sklad-4121-1s", then "sklad-4121-2w"; removeAbandonedLabs reads the id back
// out of this form, so the two must change together.
std::string uniqueName(const char *side) {
  static std::atomic<int> counter{0};
  return "sklad-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + side;
}

bool runs(const std::vector<std::string> &command) { return runProgram(command).status == 0; }

// The cluster folder a server process runs on ("-D <folder>/data"), or "".
std::string clusterOf(const std::string &pid) {
  std::ifstream file("/proc/" + pid + "/cmdline");
  const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::smatch found;
  // The arguments in /proc cmdline are separated by NUL bytes, hence the \0 between -D and its
  // folder.
  static const std::regex folder("-D\\0(/tmp/sklad-pg-[A-Za-z0-9]+)/data");
  return std::regex_search(line, found, folder) ? found[1].str() : "";
}

// Labs of a test process that was killed (a timeout, an interrupt) before it
// could take them down: their servers stopped, their namespaces deleted. A lab
// whose process still runs is another test's, and stays.
void removeAbandonedLabs() {
  std::istringstream names(runProgram({"ip", "netns", "list"}).out);
  static const std::regex labName("sklad-([0-9]+)-[0-9]+[swp]");
  for (std::string line; std::getline(names, line);) {
    // The list may add an id after the name, as in "sklad-4121-1s (id: 0)"; without a space the
    // whole line is taken.
    const std::string name = line.substr(0, line.find(' '));
    std::smatch owner;
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH proves it gone;
    // a refusal such as EPERM means it lives, and its lab stays.
    if (!std::regex_match(name, owner, labName) || kill(std::stoi(owner[1].str()), 0) == 0 || errno != ESRCH)
      continue;
    // The servers are found through the namespace's name and deleting that name does not end them,
    // so this comes before the delete.
    std::istringstream pids(runProgram({"ip", "netns", "pids", name}).out);
    for (std::string pid; pids >> pid;)
      if (const std::string folder = clusterOf(pid); !folder.empty())
        ThrowAwayCluster::removeLeftOver(folder);
    runProgram({"ip", "netns", "delete", name});
  }
}

std::string nameAfterClearingAbandonedLabs(const char *side) {
  removeAbandonedLabs();
  return uniqueName(side);
}
} // namespace

NetworkNamespace::NetworkNamespace(std::string name) : name_(std::move(name)) {
  ProgramResult made = runProgram({"ip", "netns", "add", name_});
  if (made.status != 0)
    throw std::runtime_error("cannot make the network namespace " + name_ + ": " + made.err);
  // The loopback of a new namespace starts down.
  run({"ip", "link", "set", "lo", "up"});
}

NetworkNamespace::~NetworkNamespace() { runProgram({"ip", "netns", "delete", name_}); }

void NetworkNamespace::run(const std::vector<std::string> &command) const {
  std::vector<std::string> inside{"ip", "netns", "exec", name_};
  inside.insert(inside.end(), command.begin(), command.end());
  ProgramResult result = runProgram(inside);
  if (result.status != 0)
    throw std::runtime_error("in " + name_ + ": " + command.front() + " failed: " + result.err);
}

std::string PartitionLab::missing() {
  if (geteuid() != 0)
    return "not root: the packet-drop tests make network namespaces";
  if (!runs({"nft", "--version"}))
    return "no nft (nftables) to drop packets with";
  // What the lab does, tried once in a namespace of its own: a container may
  // have the programs and still refuse.
  try {
    NetworkNamespace probe(uniqueName("p"));
    probe.run({"ip", "link", "add", "name", "probe0", "type", "veth", "peer", "name", "probe1"});
    probe.run({"nft", "add table inet " + std::string(kCutTable)});
  } catch (const std::exception &refused) {
    return std::string("no network namespaces, virtual links or nftables here: ") + refused.what();
  }
  return ThrowAwayCluster::missing();
}

PartitionLab::PartitionLab()
    : serverSide_(nameAfterClearingAbandonedLabs("s")), workstationSide_(uniqueName("w")) {
  // The far end is created directly inside the workstation's namespace, so both namespaces must
  // exist by now.
  serverSide_.run({"ip", "link", "add", "server", "type", "veth", "peer", "name", "workstation", "netns",
                   workstationSide_.name()});
  serverSide_.run({"ip", "address", "add", std::string(kServerAddress) + "/30", "dev", "server"});
  workstationSide_.run(
      {"ip", "address", "add", std::string(kWorkstationAddress) + "/30", "dev", "workstation"});
  serverSide_.run({"ip", "link", "set", "server", "up"});
  workstationSide_.run({"ip", "link", "set", "workstation", "up"});
  // The server listens on the link's address alone, which is why the address is assigned before
  // the start.
  server_ = std::make_unique<ThrowAwayCluster>(
      std::vector<std::string>{std::string("listen_addresses = '") + kServerAddress + "'"});
  server_->trust(kWorkstationAddress);
  server_->start(serverSide_.name());
  server_->createDatabase(database_);
}

PartitionLab::~PartitionLab() {
  // Through runProgram, not run, which would throw out of the destructor when the command fails.
  if (cut_)
    runProgram({"ip", "netns", "exec", workstationSide_.name(), "nft", "delete", "table", "inet", kCutTable});
  server_.reset(); // stopped before its namespace goes
}

std::string PartitionLab::workstationUri() const {
  return "postgresql://" + std::string(kServerAddress) + ":" + std::to_string(server_->port()) + "/" +
         database_ + "?user=" + server_->user();
}

std::string PartitionLab::serverAddress() { return kServerAddress; }

void PartitionLab::cut(int portNumber) {
  const std::string port = std::to_string(portNumber ? portNumber : server_->port());
  const std::string table = std::string("inet ") + kCutTable;
  // Both chains accept by default and drop one port: with 5433, packets leaving for port 5433 and
  // packets arriving from it. Nothing is answered, so neither end sees a reset and an open
  // connection just falls silent.
  workstationSide_.run({"nft", "add table " + table + "; " + "add chain " + table +
                                   " out { type filter hook output priority 0; policy accept; }; " +
                                   "add chain " + table +
                                   " in { type filter hook input priority 0; policy accept; }; " +
                                   "add rule " + table + " out tcp dport " + port + " drop; " + "add rule " +
                                   table + " in tcp sport " + port + " drop"});
  cut_ = true;
}

void PartitionLab::heal() {
  // Takes the chains and rules along with the table; without a table the command fails and run
  // throws.
  workstationSide_.run({"nft", "delete", "table", "inet", kCutTable});
  cut_ = false;
}

void PartitionLab::abortWorkstationConnections(int port) {
  runProgram({"ip", "netns", "exec", workstationSide_.name(), "ss", "-K", "dst", kServerAddress, "dport", "=",
              ":" + std::to_string(port ? port : server_->port())});
}

PartitionLab::AtWorkstation::AtWorkstation(const PartitionLab &lab) {
  // setns moves only the calling thread, so its own namespace is taken from thread-self and kept
  // open for the way back. The object must therefore be destroyed on the thread that made it. A
  // socket stays in the namespace it was opened in, also after the return.
  own_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int there = open(("/run/netns/" + lab.workstationSide_.name()).c_str(), O_RDONLY | O_CLOEXEC);
  const bool entered = own_ >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0;
  if (there >= 0)
    close(there);
  if (!entered) {
    // The destructor does not run for a constructor that throws, so the descriptor is closed here.
    if (own_ >= 0)
      close(own_);
    throw std::runtime_error("cannot enter the workstation's network namespace");
  }
}

PartitionLab::AtWorkstation::~AtWorkstation() {
  setns(own_, CLONE_NEWNET);
  close(own_);
}
