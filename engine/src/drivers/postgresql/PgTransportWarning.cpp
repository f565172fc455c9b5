/*
 * Judges a libpq URI as written and returns a sentence for the user, or "" when there is nothing
 * to warn of. The URI is split into options by libpq itself, its host and hostaddr lists are
 * paired by position, and the addresses that leave this machine are gathered into one message.
 * Nothing here opens a connection.
 */
#include "drivers/postgresql/PgTransportWarning.h"

#include "text/CaseFold.h"

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {
std::vector<std::string> commaList(const std::string &text) {
  // There is one item more than there are commas, so places stay aligned between two lists: "a,,b"
  // gives "a", "", "b", and "" gives one empty item.
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos)
      return items;
    start = comma + 1;
  }
}

bool staysOnThisMachine(const std::string &address) {
  return address.empty() || address[0] == '/' || address[0] == '@' ||
         utf8::foldCase(address) == "localhost" || address.rfind("127.", 0) == 0 || address == "::1";
}

std::map<std::string, std::string> parsed(const std::string &uri) {
  std::map<std::string, std::string> options;
  char *error = nullptr;
  PQconninfoOption *all = PQconninfoParse(uri.c_str(), &error);
  // libpq allocates the message, so libpq must free it; after a good parse it is null, which
  // PQfreemem accepts.
  PQfreemem(error);
  if (!all)
    return options;
  for (PQconninfoOption *option = all; option->keyword; ++option)
    if (option->val)
      options[option->keyword] = option->val;
  PQconninfoFree(all);
  return options;
}
} // namespace

// Each host of the URI is reached at its hostaddr when one is given for it.
std::string transportWarning(const std::string &uri) {
  std::map<std::string, std::string> options = parsed(uri);
  if (options["sslmode"] == "verify-full")
    return "";
  std::vector<std::string> hosts = commaList(options["host"]), addresses = commaList(options["hostaddr"]);
  std::string remote;
  for (size_t i = 0; i < std::max(hosts.size(), addresses.size()); ++i) {
    const std::string &address = i < addresses.size() && !addresses[i].empty() ? addresses[i]
                                 : i < hosts.size()                            ? hosts[i]
                                                                               : "";
    if (!staysOnThisMachine(address))
      remote += (remote.empty() ? "" : ", ") + address;
  }
  if (remote.empty())
    return "";
  const std::string mode = options["sslmode"].empty() ? "prefer, libpq's default" : options["sslmode"];
  return "the connection to " + remote +
         " goes over the network without sslmode=verify-full (sslmode=" + mode +
         "): its traffic can be read or changed on the way; give the alias sslmode=verify-full and the "
         "workstation the CA's certificate (~/.postgresql/root.crt or sslrootcert=)";
}
