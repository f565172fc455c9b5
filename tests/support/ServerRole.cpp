/*
 * Creates a login role over the schema's own connection and derives a URI that connects as that
 * role with the same search path. The schema is kept by reference and is used again to drop the
 * role, so it must outlive this object.
 */
#include "tests/support/ServerRole.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <regex>

ServerRole::ServerRole(const ServerSchema &schema, const std::string &purpose) : schema_(schema) {
  static std::atomic<int> counter{0};
  name_ = purpose + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  schema_.exec("DROP ROLE IF EXISTS " + name_ + "; CREATE ROLE " + name_ + " LOGIN");
  const std::string server = std::getenv("SKLAD_TEST_PG_URI");
  // "?user=a&x=1" becomes "?user=clerk_70_1&x=1"; a URI that names no user gets the parameter
  // appended below.
  const std::string asRole = std::regex_replace(server, std::regex("([?&])user=[^&]*"), "$1user=" + name_);
  uri_ =
      schema_.uriThrough(asRole.find("user=") == std::string::npos
                             ? asRole + (asRole.find('?') == std::string::npos ? "?" : "&") + "user=" + name_
                             : asRole);
}

ServerRole::~ServerRole() {
  try {
    // PostgreSQL refuses to drop a role that still owns objects or holds rights, so those go
    // first.
    schema_.exec("DROP OWNED BY " + name_ + " CASCADE; DROP ROLE " + name_);
  } catch (const std::exception &) {
    // A server stopped by the test: the role goes with the test command's cluster.
  }
}

std::vector<std::vector<std::string>> ServerRole::exec(const std::string &sql) const {
  return runServerSql(uri_, sql);
}
