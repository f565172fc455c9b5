#pragma once
#include "tools/CommandLine.h"
#include "tools/ProgressLine.h"

#include <ostream>

// The admin command's work, one function a command. Each reaches the engine
// through the default session and throws an Exception when it fails; out is
// where its results go. The commands that move records tell how far they
// are, and at their end what they did, through progress.
void describeTable(const AdminCommand &command, std::ostream &out);
void createTable(const AdminCommand &command, std::ostream &out);
void importTable(const AdminCommand &command, ProgressLine &progress);
void exportTable(const AdminCommand &command, std::ostream &out, ProgressLine &progress);
void showOrDefineAlias(const AdminCommand &command, std::ostream &out, std::ostream &log);
// init --demo imports the demonstration records, each table with its summary.
void initDatabase(const AdminCommand &command, std::ostream &out, ProgressLine &progress);
// tables, backup, restore, check: the whole database.
void listTables(const AdminCommand &command, std::ostream &out);
void backupDatabase(const AdminCommand &command, std::ostream &out, ProgressLine &progress);
void restoreDatabase(const AdminCommand &command, std::ostream &out, ProgressLine &progress);
// Tables of one database (every one when none is named) made in another,
// of any storage, with their indexes and records.
void copyTables(const AdminCommand &command, std::ostream &out, ProgressLine &progress);
// Makes a table another program made writable by the engine.
void adoptTable(const AdminCommand &command, std::ostream &out);
// Brings the engine's own objects in a server database up to date.
void upgradeDatabase(const AdminCommand &command, std::ostream &out);
// False when a table is damaged or the database holds what is wrong (each
// told on out, with what the check tidied or could not check).
bool checkDatabase(const AdminCommand &command, std::ostream &out, ProgressLine &progress);
// The records programs hold locked for editing now, a line each on out
// (tab-separated); that none is, on standard error unless quiet.
void listLocks(const AdminCommand &command, std::ostream &out, ProgressLine &progress);
