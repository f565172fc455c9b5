/*
 * Manages a PostgreSQL cluster by handing each step to a bash script as a subcommand. Creating a
 * cluster, or a standby of another, prints the folder that identifies it; the later subcommands
 * take that folder, and the destructor passes it to "remove". Port and user are asked for once,
 * straight after creation, and go into the socket URI that queries use. A failing subcommand
 * becomes an exception carrying the script's error output, except where clusters are removed.
 */
#include "tests/support/ThrowAwayCluster.h"

#include "tests/support/ProgramRun.h"

#include <cstdlib>
#include <stdexcept>

namespace {
std::string script() {
  const char *path = std::getenv("SKLAD_TEST_PG_CLUSTER");
  return path ? path : "";
}

// Drops the newline that ends the output; text without one is returned whole, since substr cuts
// npos to the length.
std::string firstLine(const std::string &text) { return text.substr(0, text.find('\n')); }
} // namespace

std::string ThrowAwayCluster::missing() {
  if (script().empty())
    return "no cluster script: SKLAD_TEST_PG_CLUSTER is not set (scripts/with-postgres.sh sets it)";
  if (runProgram({"bash", script(), "available"}).status != 0)
    return "the PostgreSQL server's programs are not installed";
  return "";
}

void ThrowAwayCluster::removeLeftOver(const std::string &folder) {
  runProgram({"bash", script(), "remove", folder});
}

std::string ThrowAwayCluster::run(std::vector<std::string> arguments) const {
  // Puts the subcommand at index 2, where the error message below picks it up; arguments must
  // therefore hold at least one word.
  arguments.insert(arguments.begin(), {"bash", script()});
  ProgramResult result = runProgram(arguments);
  if (result.status != 0)
    throw std::runtime_error("pg-cluster.sh " + arguments.at(2) + " failed: " + result.err);
  return result.out;
}

ThrowAwayCluster::ThrowAwayCluster(const std::vector<std::string> &settings) {
  std::vector<std::string> arguments{"create"};
  arguments.insert(arguments.end(), settings.begin(), settings.end());
  folder_ = firstLine(run(arguments));
  // Must follow the assignment of folder_, which both questions to the script pass on.
  learnPlace();
}

ThrowAwayCluster::ThrowAwayCluster(const ThrowAwayCluster &primary, const std::string &name) {
  folder_ = firstLine(run({"standby", primary.folder_, name}));
  learnPlace();
}

void ThrowAwayCluster::learnPlace() {
  // atoi stops at the newline after the digits, and gives 0 when the output does not begin with a
  // number.
  port_ = std::atoi(run({"port", folder_}).c_str());
  user_ = firstLine(run({"user", folder_}));
}

ThrowAwayCluster::~ThrowAwayCluster() {
  // Calls runProgram directly because run would throw on a failing status, and an exception
  // leaving a destructor ends the test program.
  if (!folder_.empty())
    runProgram({"bash", script(), "remove", folder_});
}

void ThrowAwayCluster::start(const std::string &networkNamespace) {
  if (networkNamespace.empty()) {
    run({"start", folder_});
    return;
  }
  // The whole script runs inside the namespace, so the server it starts inherits that network. A
  // Unix socket with a file path is not bound to a network namespace, so socketUri still reaches
  // the server from outside.
  ProgramResult result =
      runProgram({"ip", "netns", "exec", networkNamespace, "bash", script(), "start", folder_});
  if (result.status != 0)
    throw std::runtime_error("the server does not start in " + networkNamespace + ": " + result.err);
}

void ThrowAwayCluster::stop() { run({"stop", folder_}); }
void ThrowAwayCluster::promote() { run({"promote", folder_}); }
void ThrowAwayCluster::createDatabase(const std::string &name) { run({"createdb", folder_, name}); }
void ThrowAwayCluster::trust(const std::string &address) { run({"trust", folder_, address}); }
void ThrowAwayCluster::serveTls(const std::string &certificate, const std::string &key,
                                const std::string &clientCa) {
  std::vector<std::string> arguments{"tls", folder_, certificate, key};
  // An empty clientCa is left out altogether, so the script gets one argument fewer instead of an
  // empty one.
  if (!clientCa.empty())
    arguments.push_back(clientCa);
  run(arguments);
}
void ThrowAwayCluster::allowOnly(const std::vector<std::string> &hbaLines) {
  std::vector<std::string> arguments{"hba", folder_};
  arguments.insert(arguments.end(), hbaLines.begin(), hbaLines.end());
  run(arguments);
}

std::string ThrowAwayCluster::socketUri(const std::string &database) const {
  // The host part after the slashes is empty; libpq takes a host parameter that begins with a
  // slash as the directory of a Unix socket.
  return "postgresql:///" + database + "?host=" + folder_ + "&port=" + std::to_string(port_) +
         "&user=" + user_;
}

std::string ThrowAwayCluster::query(const std::string &database, const std::string &sql) const {
  // -X ignores the user's psqlrc, and -A, -t and -q leave bare values. Of several rows the first
  // is returned, its columns joined by "|"; no rows give an empty string.
  ProgramResult result =
      runProgram({"psql", "-XAtq", "-v", "ON_ERROR_STOP=1", socketUri(database), "-c", sql});
  if (result.status != 0)
    throw std::runtime_error("psql failed: " + result.err + " in: " + sql);
  return firstLine(result.out);
}
