#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Finds libdbengine.so: first in the current working directory (only a
// regular file owned by the user or by root and writable by nobody else, so
// that a library planted in a shared directory never runs), then in the
// directories of LIBPATH in the machine-wide setting file, then by the
// system's standard search (which includes the program's own RUNPATH).
struct EngineLibrarySearch {
  std::filesystem::path settingFile = "/etc/dbengine.conf";
  std::filesystem::path workingDirectory = std::filesystem::current_path();
  // The places tried, in order: candidate paths, the last a bare name.
  std::vector<std::string> candidates() const;
};

bool isTrustedLibraryFile(const std::filesystem::path &file);
// The LIBPATH directories of a setting file; empty when it has none.
std::vector<std::string> libPathDirectories(const std::filesystem::path &settingFile);
