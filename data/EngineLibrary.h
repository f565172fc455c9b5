#pragma once
#include "dbengine.h"

#include <filesystem>
#include <string>
#include <vector>

std::vector<std::string> programLibraryDirectories();

// Finds libdbengine.so: first in the current working directory (only a
// regular file owned by the user or by root and writable by nobody else, so
// that a library planted in a shared directory never runs), then in the
// directories of LIBPATH in the machine-wide setting file, then by the
// system's standard search (which includes the program's own RUNPATH).
struct EngineLibrarySearch {
  // The directories of the program's own library search ($LD_LIBRARY_PATH,
  // its RUNPATH with $ORIGIN filled in, the system's directories), tried
  // by full path before the bare name. dlopen() searches for the object that
  // calls it, and under a sanitizer that caller is the sanitizer's runtime,
  // which has no RUNPATH: the engine beside the program would go unfound.
  std::vector<std::string> programDirectories = programLibraryDirectories();
  std::filesystem::path settingFile = "/etc/dbengine.conf";
  std::filesystem::path workingDirectory = std::filesystem::current_path();
  // The name looked for in each place, and handed bare to the standard search.
  std::string libraryName = "libdbengine.so";
  // The places tried, in order: candidate paths, the last a bare name.
  std::vector<std::string> candidates() const;
};

bool isTrustedLibraryFile(const std::filesystem::path &file);
// The LIBPATH directories of a setting file; empty when it has none.
std::vector<std::string> libPathDirectories(const std::filesystem::path &settingFile);

// The loaded engine library and the function table it gave.
class EngineLibrary {
public:
  // Loads the first candidate whose file is there and asks it for the
  // function table of our version; false when there is none, or when that
  // one cannot be loaded or refuses.
  bool load(const EngineLibrarySearch &search);
  void unload();
  ~EngineLibrary() { unload(); }
  EngineLibrary() = default;
  EngineLibrary(const EngineLibrary &) = delete;
  EngineLibrary &operator=(const EngineLibrary &) = delete;

  bool loaded() const { return api_ != nullptr; }
  const dbe_api *api() const { return api_; }
  // The file that was loaded (a bare name when the standard search found it).
  const std::string &loadedFrom() const { return loadedFrom_; }

private:
  void *handle_ = nullptr;
  const dbe_api *api_ = nullptr;
  std::string loadedFrom_;
};
