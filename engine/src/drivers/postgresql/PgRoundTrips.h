#pragma once
#include <cstdint>

// The round trips to a server a user waits for: each time this driver
// sends and then waits for the answer on a table's connection. Benchmarks
// and tests read it (dbe_postgresql_round_trips() of dbengine.h); nothing in
// the program does.
namespace pgRoundTrips {
void count();
uint64_t total();
} // namespace pgRoundTrips
