#pragma once

struct sqlite3;

// How a table file keeps what a transaction writes until it is whole. The
// write-ahead log is the rule: other programs read beside a writer, and a
// write costs no wait for the disk. A stream of records into an empty
// table, or an index made whole at once, while no other connection has the
// file open, may go through a rollback journal instead, which writes each
// page once, straight into the file, where the log would write it twice
// (into the log, then the file); a writer killed half-way leaves the
// journal, with which the next connection that can write puts the file
// back as it was.

// Turns on the write-ahead log. Two programs switching at once may be
// refused at once instead of waiting (SQLite's deadlock avoidance), so the
// switch is tried again for as long as the busy timeout; throws the
// driver's failure after that.
void useWriteAheadLog(sqlite3 *db);
// Leaves the write-ahead log for a rollback journal, outside a transaction,
// when no other connection has the file open; whether it did. It waits for
// nobody: a file in use keeps its log.
bool useRollbackJournal(sqlite3 *db);
// The log again after useRollbackJournal, never throwing: a file that
// another program opened meanwhile, keeping the journal, is still a sound
// table, which the next connection that writes it puts back in the log.
void backToWriteAheadLog(sqlite3 *db);
