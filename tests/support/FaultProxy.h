#pragma once
#include "tests/support/PeerProcess.h"

#include <memory>
#include <string>

// The test command's database server reached over TCP through the project's
// fault proxy (tests/engine/programs/fault_proxy), which breaks connections
// on command: close, orphan, lose-reply TEXT, lose-request TEXT, refuse,
// accept (see the program).
class FaultProxy {
public:
  FaultProxy(); // starts the proxy when there is a server
  // Why there is no proxy; "" when there is one.
  const std::string &missing() const { return missing_; }
  // A URI of the test server given the same database through the proxy.
  std::string through(const std::string &uri) const;
  // The same database over TCP without the proxy.
  static std::string direct(const std::string &uri);
  // The server's TCP port on 127.0.0.1.
  static int serverPort();
  std::string ask(const std::string &command) { return proxy_->ask(command); }

private:
  std::string missing_;
  int port_ = 0;
  std::unique_ptr<PeerProcess> proxy_;
};
