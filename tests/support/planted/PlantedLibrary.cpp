// A library planted where the engine is looked for. Loading it runs its
// constructor, which appends the library's own path to the file that
// $SKLAD_PLANTED_MARKER names: a marker there means untrusted code ran.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {
__attribute__((constructor)) void markThatThisRan() {
  const char *marker = std::getenv("SKLAD_PLANTED_MARKER");
  if (!marker)
    return;
  Dl_info self{};
  dladdr(reinterpret_cast<void *>(&markThatThisRan), &self);
  if (FILE *file = std::fopen(marker, "a")) {
    std::fprintf(file, "%s\n", self.dli_fname ? self.dli_fname : "?");
    std::fclose(file);
  }
}
} // namespace

extern "C" __attribute__((visibility("default"))) const void *dbe_get_api(int) { return nullptr; }
