#pragma once
#include <string>
#include <vector>

// A PostgreSQL cluster of the test's own, made by the cluster script the test
// command names ($SKLAD_TEST_PG_CLUSTER, scripts/pg-cluster.sh) in a temporary
// folder, and stopped and removed with the object however the test ends. For
// the tests that stop, promote or cut off a server, which the test command's
// shared one must survive.
class ThrowAwayCluster {
public:
  // Why no cluster can be made here; "" when one can.
  static std::string missing();
  // Stops and removes the cluster in a folder a killed test left behind.
  static void removeLeftOver(const std::string &folder);

  // A new cluster, not started; each setting is a line of its postgresql.conf.
  explicit ThrowAwayCluster(const std::vector<std::string> &settings = {});
  // A standby of a running primary, not started, streaming under `name`.
  ThrowAwayCluster(const ThrowAwayCluster &primary, const std::string &name);
  ~ThrowAwayCluster();
  ThrowAwayCluster(const ThrowAwayCluster &) = delete;
  ThrowAwayCluster &operator=(const ThrowAwayCluster &) = delete;

  // start runs the server inside the given network namespace, when one is named.
  void start(const std::string &networkNamespace = "");
  void stop(); // at once, as when its machine fails
  void promote();
  void createDatabase(const std::string &name);
  // Lets clients of an address other than loopback in (before start).
  void trust(const std::string &address);
  // Serves TLS with a certificate and its key, files of PEM (before start);
  // a client certificate that a pg_hba.conf "cert" line asks for is checked
  // against the CA certificate given.
  void serveTls(const std::string &certificate, const std::string &key, const std::string &clientCa = "");
  // Lets in only the clients these lines of pg_hba.conf let in, and anyone
  // through the folder's socket, as the test itself connects (before start).
  void allowOnly(const std::vector<std::string> &hbaLines);

  const std::string &folder() const { return folder_; }
  int port() const { return port_; }
  const std::string &user() const { return user_; }
  // The database's URI through the cluster's Unix socket.
  std::string socketUri(const std::string &database) const;
  // The first value of a statement's result, as psql prints it ("" for none).
  std::string query(const std::string &database, const std::string &sql) const;

private:
  std::string run(std::vector<std::string> arguments) const;
  void learnPlace();
  std::string folder_;
  std::string user_;
  int port_ = 0;
};
