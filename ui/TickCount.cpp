/*
 * Gives steady-clock milliseconds, or the replacement source's value if one is set; the clock's
 * starting point is arbitrary, so only differences mean anything.
 */
#include "ui/TickCount.h"

#include <chrono>

namespace {
std::function<std::int64_t()> &source() {
  static std::function<std::int64_t()> s;
  return s;
}
} // namespace

std::int64_t tickCount() {
  if (source())
    return source()();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void setTickCountSource(std::function<std::int64_t()> s) { source() = std::move(s); }
