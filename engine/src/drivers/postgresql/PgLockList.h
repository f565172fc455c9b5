#pragma once
#include "Driver.h"

#include <string>
#include <vector>

class PgConnection;

// The records of a schema's tables that programs hold locked for editing
// now: the engine's record locks (session advisory locks on the table's oid
// and the record's identity, see PgConnection::lockKey) as the server lists
// them, each with the session that holds it, ordered by table and key.
std::vector<HeldRecordLock> pgRecordLocks(PgConnection &connection, const std::string &schema);
