#pragma once
#include <string>

class PgConnection;

// The engine's own objects in a schema of a server: the table of change
// counters, the trigger function that counts a table's changes, and the
// functions through which a workstation reads a counter and counts its own
// write. They run with the rights of the role that owns them (SECURITY
// DEFINER, a fixed search_path), so a role that may only read and write the
// tables needs no right on the counters, and none may write them directly.
//
// Their version is the comment on the changes table. The versions before
// it gave none and are told by the trigger function's body:
//   1  the trigger counted every statement, the engine's own count with it;
//   2  it counted once a transaction, with the rights of whoever wrote;
//   3  the counters reached only through functions that run as their owner.
namespace pgBookkeeping {

inline constexpr int kCurrentVersion = 3;
// The first version whose counters only the functions reach.
inline constexpr int kThroughFunctions = 3;

// An SQL expression of the version of the objects in the schema that the
// parameter mark names (0 when there are none, NULL read as 0 too).
std::string versionExpression(const std::string &schemaMark);

// The statement that reads a table's counter (one row, one value), and the
// one that counts a write of the engine's own and gives the counter.
std::string readCounterSql(int version, const std::string &schema, uint32_t tableOid);
std::string countWriteSql(int version, const std::string &schema, uint32_t tableOid);

// Makes the objects, or brings older ones to the current version, in the
// caller's transaction; run by the role that is to own them (the owner of
// older ones). Sound ones of the current version are left as they are.
void install(PgConnection &connection, const std::string &schema);

// The trigger that counts a table's changes.
void countChanges(PgConnection &connection, const std::string &schema, const std::string &table);

// Brings the objects to the current version in one transaction of its own;
// the version they had. DBE_ERR_READ_ONLY when the role does not own them.
int upgrade(PgConnection &connection, const std::string &schema);

} // namespace pgBookkeeping
