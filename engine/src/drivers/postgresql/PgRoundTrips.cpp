/*
 * Keeps one process-wide count that threads may raise at once; relaxed order is enough, as no
 * other data is published through it.
 */
#include "drivers/postgresql/PgRoundTrips.h"

#include "dbengine.h"

#include <atomic>

namespace {
std::atomic<uint64_t> gRoundTrips{0};
} // namespace

void pgRoundTrips::count() { gRoundTrips.fetch_add(1, std::memory_order_relaxed); }
uint64_t pgRoundTrips::total() { return gRoundTrips.load(std::memory_order_relaxed); }

extern "C" __attribute__((visibility("default"))) unsigned long long dbe_postgresql_round_trips(void) {
  return pgRoundTrips::total();
}
