#pragma once
#include "tests/support/ServerSchema.h"

#include <string>

// A login role of the test command's server, of a name no other test uses,
// for one test: its URI reaches the schema as that role. The role goes,
// with every right it was granted, when the object goes.
class ServerRole {
public:
  // purpose: a word in the role's name ("clerk").
  ServerRole(const ServerSchema &schema, const std::string &purpose);
  ~ServerRole();
  ServerRole(const ServerRole &) = delete;
  ServerRole &operator=(const ServerRole &) = delete;

  const std::string &name() const { return name_; }
  const std::string &uri() const { return uri_; }
  // Runs statements as this role; throws with the server's text.
  std::vector<std::vector<std::string>> exec(const std::string &sql) const;

private:
  const ServerSchema &schema_;
  std::string name_;
  std::string uri_;
};
