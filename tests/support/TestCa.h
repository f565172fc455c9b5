#pragma once
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

// A certificate authority of the test's own, made with openssl in a
// temporary folder, and the server certificates it signs: what a firm's
// administrator makes for its database server, never a system CA.
class TestCa {
public:
  // Why none can be made here; "" when one can.
  static std::string missing();

  explicit TestCa(const std::string &name);
  TestCa(const TestCa &) = delete;
  TestCa &operator=(const TestCa &) = delete;

  // The CA's certificate, the file a workstation trusts.
  std::string certificate() const { return (folder_ / "ca.crt").string(); }

  struct Issued {
    std::string certificate, key;
  };
  // A server certificate for the names given as subjectAltName
  // ("DNS:localhost,IP:127.0.0.1"), the first one its common name too.
  Issued issue(const std::string &file, const std::string &altNames) const;

private:
  void openssl(const std::vector<std::string> &arguments) const;
  TempDir folder_;
};
