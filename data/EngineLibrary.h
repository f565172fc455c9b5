#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The engine's handles, declared here so that this header needs no engine
// header: only the data layer and the admin command see the engine itself.
struct dbe_api;
struct dbe_database;
struct dbe_engine;

std::vector<std::string> programLibraryDirectories();

// Finds libdbengine.so: first in the current working directory, then in
// the directories of LIBPATH in the machine-wide setting file, then in the
// directories of the program's own library search. Only absolute
// directories are searched, and only a file that isTrustedLibraryFile, so
// that a library planted in a shared directory never runs. The bare name is
// never handed to the system's search: its empty or relative elements (a
// trailing colon in LD_LIBRARY_PATH) would mean the working directory.
struct EngineLibrarySearch {
  // The directories of the program's own library search ($LD_LIBRARY_PATH,
  // its RUNPATH with $ORIGIN filled in, the system's directories), tried
  // by full path. dlopen() would search for the object that
  // calls it, and under a sanitizer that caller is the sanitizer's runtime,
  // which has no RUNPATH: the engine beside the program would go unfound.
  std::vector<std::string> programDirectories = programLibraryDirectories();
  std::filesystem::path settingFile = "/etc/dbengine.conf";
  std::filesystem::path workingDirectory = std::filesystem::current_path();
  // The name looked for in each place.
  std::string libraryName = "libdbengine.so";
  // The trusted files there, in order.
  std::vector<std::string> candidates() const;
};

// A regular file owned by the user or by root and writable by nobody else,
// in a directory of the same kind, and so every link on the way to it.
bool isTrustedLibraryFile(const std::filesystem::path &file);
// The LIBPATH directories of a setting file; empty when it has none.
std::vector<std::string> libPathDirectories(const std::filesystem::path &settingFile);

// The loaded engine library and the function table it gave.
class EngineLibrary {
public:
  // Loads the first candidate and asks it for the function table of our
  // version; false when there is none, or when that one cannot be loaded or
  // refuses.
  bool load(const EngineLibrarySearch &search);
  void unload();
  ~EngineLibrary() { unload(); }
  EngineLibrary() = default;
  EngineLibrary(const EngineLibrary &) = delete;
  EngineLibrary &operator=(const EngineLibrary &) = delete;

  bool loaded() const { return api_ != nullptr; }
  const dbe_api *api() const { return api_; }
  // The file that was loaded.
  const std::string &loadedFrom() const { return loadedFrom_; }

private:
  void *handle_ = nullptr;
  const dbe_api *api_ = nullptr;
  std::string loadedFrom_;
};
