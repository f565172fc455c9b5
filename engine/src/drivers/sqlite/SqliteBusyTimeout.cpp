/*
 * Takes the wait from the environment if the text is wholly a non-negative int; "5s" or "-1" gives
 * 5000, "0" stays 0.
 */
#include "drivers/sqlite/SqliteBusyTimeout.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

int sqliteBusyTimeoutMs() {
  constexpr int kDefaultMs = 5000;
  const char *text = std::getenv("DBENGINE_BUSY_TIMEOUT_MS");
  if (!text)
    return kDefaultMs;
  int ms = 0;
  const char *end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, ms);
  return error == std::errc() && last == end && ms >= 0 ? ms : kDefaultMs;
}
