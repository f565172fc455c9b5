/*
 * Passes a reported failure to the installed handler, or prints its text to standard error while
 * none is installed.
 */
#include "ui/ErrorReporter.h"

#include <cstdio>

namespace {
std::function<void(const std::exception &)> &reporter() {
  // Local to the function, so it is built on first use, whichever caller comes first.
  static std::function<void(const std::exception &)> r;
  return r;
}
} // namespace

void reportError(const std::exception &failure) {
  if (reporter())
    reporter()(failure);
  else
    std::fprintf(stderr, "%s\n", failure.what());
}

void setErrorReporter(std::function<void(const std::exception &)> r) { reporter() = std::move(r); }
