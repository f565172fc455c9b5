#pragma once
#include "tools/CommandLine.h"

#include <ostream>

// The admin command's work, one function a command. Each reaches the engine
// through the default session and throws an Exception when it fails; out is
// where its results go, log where it reports progress.
void describeTable(const AdminCommand &command, std::ostream &out);
void createTable(const AdminCommand &command, std::ostream &out);
void importTable(const AdminCommand &command, std::ostream &out, std::ostream &log);
void exportTable(const AdminCommand &command, std::ostream &out);
void showOrDefineAlias(const AdminCommand &command, std::ostream &out, std::ostream &log);
void initDatabase(const AdminCommand &command, std::ostream &out);
// tables, backup, restore, check: the whole database.
void listTables(const AdminCommand &command, std::ostream &out);
void backupDatabase(const AdminCommand &command, std::ostream &out, std::ostream &log);
void restoreDatabase(const AdminCommand &command, std::ostream &out, std::ostream &log);
// Tables of one database (every one when none is named) made in another,
// of any storage, with their indexes and records; progress on log.
void copyTables(const AdminCommand &command, std::ostream &out, std::ostream &log);
// Makes a table another program made writable by the engine.
void adoptTable(const AdminCommand &command, std::ostream &out);
// False when a table is damaged or the database holds what is wrong (each
// told on out, with what the check tidied or could not check).
bool checkDatabase(const AdminCommand &command, std::ostream &out);
// The records programs hold locked for editing now, a line each on out
// (tab-separated); none is said on log.
void listLocks(const AdminCommand &command, std::ostream &out, std::ostream &log);
