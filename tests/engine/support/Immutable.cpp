#include "tests/engine/support/Immutable.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {
bool chattr(const char *flag, const std::filesystem::path &path) {
  pid_t pid = fork();
  if (pid == 0) {
    execlp("chattr", "chattr", flag, path.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

bool makeImmutable(const std::filesystem::path &path) { return chattr("+i", path); }
void makeMutable(const std::filesystem::path &path) { chattr("-i", path); }
