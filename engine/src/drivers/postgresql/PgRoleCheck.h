#pragma once
#include "Driver.h"

#include <string>

class PgConnection;

// What the connecting role may do with the tables of a schema (read, write,
// create tables), as a note; each right the program needs and the role
// lacks as a problem, with the grant that gives it; and whether the
// engine's own objects are due for an upgrade.
DatabaseCheck checkRole(PgConnection &connection, const std::string &schema);
