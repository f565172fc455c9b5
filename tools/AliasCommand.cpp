/*
 * Carries out the alias command once its arguments are parsed: it lists the aliases the engine
 * knows, shows the target of one, defines one or removes one. Results go to out, while notes and
 * warnings go to log, so out holds only what was asked for. The work goes through the default
 * session, started on first need, and a failed engine call leaves as an exception.
 */
#include "tools/Commands.h"

#include "data/Exceptions.h"
#include "data/Session.h"
#include "dbengine.h"

#include <filesystem>
#include <iostream>

namespace {

bool isUri(const std::string &target) { return target.find("://") != std::string::npos; }

// The aliases file outlives the working directory, so a directory is stored
// absolute; a URI is a server's address and is stored as it is.
std::string storedTarget(const std::string &target, std::ostream &log) {
  if (isUri(target))
    return target;
  // The shell's working directory counts only now: "data" given in /home/u becomes /home/u/data,
  // with "." and ".." steps resolved in the text alone.
  std::filesystem::path path = std::filesystem::absolute(target).lexically_normal();
  // A trailing slash leaves an empty last part, so /srv/data/ is cut to /srv/data and both
  // spellings are stored alike. The root has no last part either and is kept.
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
    path = path.parent_path();
  // Tests the text as typed, since path is absolute by now.
  if (!std::filesystem::path(target).is_absolute())
    log << "dbengine: " << target << " is a relative directory; stored as " << path.string() << '\n';
  return path.string();
}

TSession &startedSession() {
  TSession &session = Session();
  // Starting is skipped when the session already runs, so callers may ask for it repeatedly.
  if (!session.active())
    session.start();
  return session;
}

// What using an alias's target risks (a server's traffic open to the
// network), on log, the alias kept as it is.
void warnOf(TSession &session, const std::string &alias, const char *target, std::ostream &log) {
  const std::string warning = session.api().target_warning(session.engine(), target);
  if (!warning.empty())
    log << "dbengine: warning: alias " << alias << ": " << warning << '\n';
}

void listAliases(std::ostream &out, std::ostream &log) {
  TSession &session = startedSession();
  const dbe_api &api = session.api();
  const int count = api.alias_count(session.engine());
  // The engine numbers its aliases from 1, hence the inclusive end.
  for (int number = 1; number <= count; ++number) {
    const char *name = nullptr, *target = nullptr, *file = nullptr;
    session.check(api.alias_entry(session.engine(), number, &name, &target, &file));
    out << name << '\t' << target << '\t' << file << '\n';
    warnOf(session, name, target, log);
  }
}

} // namespace

void showOrDefineAlias(const AdminCommand &command, std::ostream &out, std::ostream &log) {
  using Action = AdminCommand::AliasAction;
  // Handled ahead of the switch because it needs no alias name; the List case below only completes
  // the switch.
  if (command.aliasAction == Action::List)
    return listAliases(out, log);
  TSession &session = startedSession();
  const dbe_api &api = session.api();
  switch (command.aliasAction) {
  case Action::Show: {
    const char *target = api.alias_target(session.engine(), command.alias.c_str());
    // A null target means no such alias; the engine's own wording of that error is used.
    if (!target)
      throw Exception(std::string(api.code_text(DBE_ERR_UNKNOWN_DATABASE)) + "\nAlias: " + command.alias);
    out << target << '\n';
    warnOf(session, command.alias, target, log);
    return;
  }
  case Action::Define: {
    // parseAlias chooses Define only together with a directory, so the optional holds a value
    // here.
    std::string target = storedTarget(*command.directory, log);
    session.check(api.alias_set(session.engine(), command.alias.c_str(), target.c_str()));
    out << "alias " << command.alias << " = " << target << " in " << api.config_path(session.engine())
        << '\n';
    warnOf(session, command.alias, target.c_str(), log);
    return;
  }
  case Action::Remove: {
    session.check(api.alias_remove(session.engine(), command.alias.c_str()));
    out << "alias " << command.alias << " removed from " << api.config_path(session.engine()) << '\n';
    // Looked up again after the removal: another aliases file may define the same name, which then
    // still resolves.
    if (const char *still = api.alias_target(session.engine(), command.alias.c_str()))
      out << "alias " << command.alias << " = " << still << " still holds from another aliases file\n";
    return;
  }
  case Action::List: break;
  }
}
