// Put before the C library (LD_PRELOAD), it kills its process, as a kill
// from outside would, when the process is about to make its Nth rename
// ($SKLAD_KILL_AT_RENAME = N): a program stopped at an exact step of its work.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>

#include <cstdlib>

namespace {
void killAtTheNamedRename() {
  static int renames = 0;
  const char *at = std::getenv("SKLAD_KILL_AT_RENAME");
  if (at && ++renames == std::atoi(at))
    ::raise(SIGKILL);
}
} // namespace

extern "C" int rename(const char *from, const char *to) {
  killAtTheNamedRename();
  using Rename = int (*)(const char *, const char *);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

extern "C" int renameat2(int fromDirectory, const char *from, int toDirectory, const char *to,
                         unsigned flags) {
  killAtTheNamedRename();
  using Rename = int (*)(int, const char *, int, const char *, unsigned);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  return real(fromDirectory, from, toDirectory, to, flags);
}
