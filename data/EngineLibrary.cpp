/*
 * Finds the engine's shared library on disk, loads it and obtains its function table.
 * EngineLibrarySearch::candidates() gathers directories from three sources in order, keeps the
 * absolute ones and passes each file through isTrustedLibraryFile(). EngineLibrary::load() then
 * takes the first path left and no other. The handle, table and path are set together and cleared
 * together by unload(), so a table from api() must not be used after that.
 */
#include "data/EngineLibrary.h"
#include "dbengine.h"

#include <cstddef>
#include <dlfcn.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Carriage return counts as a blank, so a setting file with CR LF line ends reads the same.
std::string trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

} // namespace

std::vector<std::string> programLibraryDirectories() {
  std::vector<std::string> directories;
  void *program = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size;
  if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
    return directories;
  // The list has a variable length, so the first dlinfo call gave only its size in bytes. Elements
  // of max_align_t align the block for Dl_serinfo, and the extra one makes up for the division
  // rounding down.
  std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
  // The second call expects the size and count from the first one at the head of the block.
  auto *info = reinterpret_cast<Dl_serinfo *>(buffer.data());
  *info = size;
  if (dlinfo(program, RTLD_DI_SERINFO, info) == 0)
    for (unsigned i = 0; i < info->dls_cnt; ++i)
      directories.emplace_back(info->dls_serpath[i].dls_name);
  dlclose(program);
  return directories;
}

namespace {

bool ownedByUserOrRootAndWritableByNoneElse(const struct stat &info) {
  // Root counts as an owner because system directories belong to it; a single group or other write
  // bit is enough to refuse.
  return (info.st_uid == getuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool isTrustedLibraryFile(const std::filesystem::path &file) {
  // Each name on the way to the file, the links followed, stands in a
  // directory that nobody else may write: whoever may write it may put
  // another file or link in its place.
  std::filesystem::path current = std::filesystem::absolute(file);
  // Each round looks at one name: a link leads to the next round, anything else decides. For
  // /opt/lib/a.so linking to a.so.1, round one checks /opt/lib and reads the link, round two
  // checks /opt/lib again and then the file. The limit ends a circle of links with false.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat directory;
    if (stat(current.parent_path().c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode) ||
        !ownedByUserOrRootAndWritableByNoneElse(directory))
      return false;
    struct stat info;
    // lstat looks at the link itself; stat would jump to its end and skip the directories in
    // between.
    if (lstat(current.c_str(), &info) != 0)
      return false;
    if (!S_ISLNK(info.st_mode))
      return S_ISREG(info.st_mode) && ownedByUserOrRootAndWritableByNoneElse(info);
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error)
      return false;
    // A relative target counts from the directory that holds the link, not from the working
    // directory.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return false;
}

// A file that cannot be opened yields no lines and so an empty list. The key must be exactly
// LIBPATH in capitals, blanks around it aside.
std::vector<std::string> libPathDirectories(const std::filesystem::path &settingFile) {
  std::ifstream in(settingFile);
  std::vector<std::string> directories;
  for (std::string line; std::getline(in, line);) {
    line = trimmed(line);
    const auto equals = line.find('=');
    if (equals == std::string::npos || trimmed(line.substr(0, equals)) != "LIBPATH")
      continue;
    directories.clear(); // a later line wins
    const std::string list = trimmed(line.substr(equals + 1));
    std::size_t start = 0;
    // "/a: /b:" gives "/a" and "/b". After the last colon start equals the size, so one more round
    // sees an empty element, which is dropped, and the next start ends the loop.
    while (start <= list.size()) {
      auto colon = list.find(':', start);
      if (colon == std::string::npos)
        colon = list.size();
      const std::string directory = trimmed(list.substr(start, colon - start));
      if (!directory.empty())
        directories.push_back(directory);
      start = colon + 1;
    }
  }
  return directories;
}

std::vector<std::string> EngineLibrarySearch::candidates() const {
  std::vector<std::string> directories{workingDirectory.string()};
  for (const std::string &directory : libPathDirectories(settingFile))
    directories.push_back(directory);
  for (const std::string &directory : programDirectories)
    directories.push_back(directory);
  std::vector<std::string> places;
  for (const std::string &directory : directories) {
    // A relative or empty element would mean wherever the program was started.
    if (!std::filesystem::path(directory).is_absolute())
      continue;
    const auto file = std::filesystem::path(directory) / libraryName;
    if (isTrustedLibraryFile(file))
      places.push_back(file.string());
  }
  return places;
}

bool EngineLibrary::load(const EngineLibrarySearch &search) {
  // Clears the previous state first, so a failed load leaves nothing of an earlier library behind.
  unload();
  for (const std::string &candidate : search.candidates()) {
    // The first trusted file is the engine: when it cannot be loaded or does
    // not speak our version, the engine cannot start, and no other is tried
    // behind its back.
    handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
      return false;
    loadedFrom_ = candidate;
    auto getApi = reinterpret_cast<dbe_get_api_fn>(dlsym(handle_, "dbe_get_api"));
    api_ = getApi ? getApi(DBE_API_VERSION) : nullptr;
    // The table's own version is compared as well, since its layout is known only for that
    // version.
    if (api_ && api_->version != DBE_API_VERSION)
      api_ = nullptr;
    if (!api_)
      unload();
    return api_ != nullptr;
  }
  return false;
}

void EngineLibrary::unload() {
  if (handle_)
    dlclose(handle_);
  // Cleared so that a second call, such as the destructor's, does nothing.
  handle_ = nullptr;
  api_ = nullptr;
  loadedFrom_.clear();
}
