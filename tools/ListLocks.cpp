/*
 * Prints the record locks of a database as tab-separated lines on out. That there are none is told
 * through the progress line's stream instead, so out carries nothing but locks.
 */
#include "tools/Commands.h"
#include "tools/ProgressLine.h"

#include "data/Session.h"
#include "dbengine.h"

void listLocks(const AdminCommand &command, std::ostream &out, ProgressLine &progress) {
  TSession &session = Session();
  dbe_database *database = session.database(command.alias); // starts the engine
  const dbe_api &api = session.api();
  const int count = api.database_lock_count(database);
  // A negative count is the engine's failure, not an empty list.
  if (count < 0)
    session.raiseEngineError(api.error_code(session.engine()));
  // The engine numbers locks from 1.
  for (int number = 1; number <= count; ++number) {
    dbe_lock_info lock{};
    session.check(api.database_lock(database, number, &lock));
    out << lock.table << '\t' << lock.key << '\t' << lock.session << '\t' << lock.since << '\t'
        << lock.process << '\n';
  }
  if (count == 0 && !progress.quiet())
    progress.note(command.alias + ": no record is locked for editing");
}
