#include "tools/Commands.h"

#include "data/Exceptions.h"
#include "data/Session.h"

#include <filesystem>

namespace {

// The aliases file outlives the working directory, so it gets absolute paths.
std::string absoluteDirectory(const std::string &directory) {
  std::filesystem::path path = std::filesystem::absolute(directory).lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
    path = path.parent_path();
  return path.string();
}

} // namespace

void showOrDefineAlias(const AdminCommand &command, std::ostream &out) {
  TSession &session = Session();
  if (!session.active())
    session.start();
  const dbe_api &api = session.api();
  if (!command.directory) {
    const char *target = api.alias_target(session.engine(), command.alias.c_str());
    if (!target)
      throw Exception("alias " + command.alias + " is not defined");
    out << target << '\n';
    return;
  }
  std::string directory = absoluteDirectory(*command.directory);
  session.check(api.alias_set(session.engine(), command.alias.c_str(), directory.c_str()));
  const char *file = api.config_path(session.engine());
  out << "alias " << command.alias << " = " << directory << (file ? std::string(" in ") + file : "") << '\n';
}
