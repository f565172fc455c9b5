#pragma once
#include "tests/support/ThrowAwayCluster.h"

#include <memory>
#include <string>

// A network namespace of the test's own, deleted with the object.
class NetworkNamespace {
public:
  explicit NetworkNamespace(std::string name);
  ~NetworkNamespace();
  NetworkNamespace(const NetworkNamespace &) = delete;
  NetworkNamespace &operator=(const NetworkNamespace &) = delete;
  const std::string &name() const { return name_; }
  // Runs a command inside it; throws with its error output when it fails.
  void run(const std::vector<std::string> &command) const;

private:
  std::string name_;
};

// A server and a workstation on two network namespaces of the test's own,
// joined by a pair of virtual Ethernet ends, so that the workstation's
// packets can vanish (a cable pulled, a switch gone) while the server stays
// up. The server is a cluster of its own in the server's namespace, reached
// by the workstation over TCP and by the test through its Unix socket, which
// no cut touches. The cut is an nftables table of the lab's own in the
// workstation's namespace, matching only the server's port; nothing on the
// machine's own network changes, and everything goes with the object.
class PartitionLab {
public:
  // Why no lab can be made here (root, ip, nft, a server); "" when one can.
  static std::string missing();

  PartitionLab();
  ~PartitionLab();

  ThrowAwayCluster &server() { return *server_; }
  const std::string &database() const { return database_; }
  // The database's URI as the workstation reaches it, over the namespaces' link.
  std::string workstationUri() const;
  // Where something else the workstation reaches (a pooler) runs and listens.
  const std::string &serverNamespace() const { return serverSide_.name(); }
  static std::string serverAddress();

  // Every packet to and from a port of the server's side (the server's own
  // when none is named) is dropped on the workstation's side.
  void cut(int port = 0);
  void heal();
  // Aborts the workstation's connections to a port of the server's side at
  // once (as a reset would), so that a call that would wait without end returns.
  void abortWorkstationConnections(int port = 0);

  // While it lives, the sockets the calling thread opens, and the processes
  // it starts, are the workstation's.
  class AtWorkstation {
  public:
    explicit AtWorkstation(const PartitionLab &lab);
    ~AtWorkstation();
    AtWorkstation(const AtWorkstation &) = delete;
    AtWorkstation &operator=(const AtWorkstation &) = delete;

  private:
    int own_ = -1;
  };

private:
  NetworkNamespace serverSide_, workstationSide_;
  std::unique_ptr<ThrowAwayCluster> server_;
  std::string database_ = "sklad_lab";
  bool cut_ = false;
};
