#include "tests/support/FaultProxy.h"

#include <cctype>
#include <cstdlib>

namespace {
// libpq takes the last of two settings of one name in a URI.
std::string overTcp(const std::string &uri, int port) {
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") +
         "host=127.0.0.1&port=" + std::to_string(port);
}
} // namespace

int FaultProxy::serverPort() {
  const char *server = std::getenv("SKLAD_TEST_PG_URI");
  // Read by hand: std::regex does not build cleanly under the sanitizers.
  const std::string uri = server ? server : "";
  // Both markers are six characters long, so at + 6 is the first digit: in "?port=5433" atoi
  // starts at the 5.
  for (const char *start : {"?port=", "&port="})
    if (auto at = uri.find(start);
        at != std::string::npos && std::isdigit(static_cast<unsigned char>(uri[at + 6])))
      return std::atoi(uri.c_str() + at + 6);
  return 0;
}

FaultProxy::FaultProxy() {
  if (serverPort() == 0) {
    missing_ = "no PostgreSQL server: SKLAD_TEST_PG_URI is not set (scripts/test.sh starts one)";
    return;
  }
  proxy_ =
      std::make_unique<PeerProcess>("fault_proxy", std::vector<std::string>{std::to_string(serverPort())});
  std::string line = proxy_->readLine();
  // Searching from position 0 matches only at the line's start: "port 40123" gives 40123.
  if (line.rfind("port ", 0) != 0) {
    missing_ = "the fault proxy did not start: " + line;
    return;
  }
  port_ = std::stoi(line.substr(5));
}

std::string FaultProxy::through(const std::string &uri) const { return overTcp(uri, port_); }

std::string FaultProxy::direct(const std::string &uri) { return overTcp(uri, serverPort()); }
