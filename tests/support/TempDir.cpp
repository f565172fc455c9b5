/*
 * Makes a uniquely named directory for one object and removes it with all its contents when the
 * object ends.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

TempDir::TempDir() {
  // mkdtemp overwrites the six X in place, so the string must be writable and afterwards holds the
  // real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "sklad-test-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Files made immutable by a test must become removable again first.
  std::string cmd = "chattr -R -i '" + path_.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
  }
  // The overload with an error code is used because a destructor must not throw.
  std::filesystem::remove_all(path_, ignored);
}
