#pragma once
#include "Value.h"

#include <cstddef>
#include <functional>
#include <string>

class PgConnection;

// The records of a COPY ... TO STDOUT read off the connection and made rows
// on a thread of its own, and handed to the caller's thread in batches, so
// that the stream's reading and what the caller does with each row take
// their time side by side. parse makes a line (without its newline) a row,
// in a row that held an earlier one; visit gets each row in turn until it
// returns false. A failure on either side ends both and is thrown to the
// caller, after the rows that came before it. The connection is the
// reading thread's until the call returns: visit must not use it.
void pgCopyRows(PgConnection &connection, const std::string &copy,
                const std::function<void(const char *line, size_t size, Row &row)> &parse,
                const std::function<bool(const Row &row)> &visit);
