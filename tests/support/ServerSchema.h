#pragma once
#include <string>
#include <vector>

// Runs statements on a server as another program would: the rows of the
// last, each value as text ("NULL" for a blank); throws with the server's text.
std::vector<std::vector<std::string>> runServerSql(const std::string &uri, const std::string &sql);

// A schema of its own for one test in the server database the test command
// started ($SKLAD_TEST_PG_URI), dropped with everything in it when the
// object goes. Tests that run at the same time never see each other's tables.
class ServerSchema {
public:
  ServerSchema();
  ~ServerSchema();
  ServerSchema(const ServerSchema &) = delete;
  ServerSchema &operator=(const ServerSchema &) = delete;

  // Why there is no server to test on; "" when there is one.
  const std::string &missing() const { return missing_; }
  // The URI whose search_path is this schema.
  const std::string &uri() const { return uri_; }
  const std::string &name() const { return name_; }
  // The URI of this schema on the same server reached another way (another route, another host name).
  std::string uriThrough(const std::string &serverUri) const;
  // Runs statements in the schema, as another program would; throws with the server's text.
  void exec(const std::string &sql) const;
  // The first value of the first row of a query, as text ("NULL" for a blank).
  std::string scalar(const std::string &sql) const;
  // Rows of a query, each value as text ("NULL" for a blank).
  std::vector<std::vector<std::string>> rows(const std::string &sql) const;

  // The stop/start script of the test command's server; "" when there is none.
  static std::string serverScript();

private:
  std::string missing_;
  std::string uri_;
  std::string name_;
};
