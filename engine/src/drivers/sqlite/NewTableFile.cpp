#include "drivers/sqlite/NewTableFile.h"

#include "EngineError.h"
#include "dbengine.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <string_view>

namespace {
constexpr const char *kSideFiles[] = {"-wal", "-shm", "-journal"};

[[noreturn]] void failed(const std::filesystem::path &file, int error) {
  throw EngineError(DBE_ERR_TABLE_IO, {{DBE_ERR_TABLE_IO, 0, "File: " + file.string()},
                                       {DBE_ERR_DRIVER, error, std::strerror(error)}});
}

bool isLettersAndDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

// "<name>.<extension>", the extension of letters and digits.
bool isTableFileName(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && isLettersAndDigits(name.substr(dot + 1));
}

// The names makers give: ".<table file>.<work>-XXXXXX".
bool isMadeName(std::string_view name) {
  const auto dash = name.rfind('-');
  if (name.empty() || name[0] != '.' || dash == std::string_view::npos || name.size() - dash != 7 ||
      !isLettersAndDigits(name.substr(dash + 1)))
    return false;
  const auto dot = name.rfind('.', dash);
  if (dot == std::string_view::npos || dot < 2)
    return false;
  const std::string_view work = name.substr(dot + 1, dash - dot - 1);
  return !work.empty() &&
         std::all_of(work.begin(), work.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
         isTableFileName(name.substr(1, dot - 1));
}

// The name a create of an earlier version gave, ".<table file>.XXXXXX",
// which only a file that is a table (no other program's hidden file) is taken for.
bool isEarlierCreateName(std::string_view name) {
  const auto dot = name.rfind('.');
  return !name.empty() && name[0] == '.' && dot != std::string_view::npos && dot >= 2 &&
         name.size() - dot == 7 && isLettersAndDigits(name.substr(dot + 1)) &&
         isTableFileName(name.substr(1, dot - 1));
}
} // namespace

NewTableFile::NewTableFile(const std::filesystem::path &table, const std::string &work) {
  // A file another check took away between its making and its lock is made again.
  for (;;) {
    std::string name =
        (table.parent_path() / ("." + table.filename().string() + "." + work + "-XXXXXX")).string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
      failed(table, errno);
    ::flock(fd, LOCK_EX);
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) == 0 && ::stat(name.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev) {
      path_ = name;
      lock_ = fd;
      break;
    }
    ::close(fd);
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(lock_, 0666 & ~mask); // as any new table file
}

NewTableFile::~NewTableFile() {
  removeSideFiles();
  if (!named_)
    ::unlink(path_.c_str());
  // Closed last: closing a descriptor of a file ends this process's locks
  // on it, and SQLite's connections to it are gone by now.
  ::close(lock_);
}

void NewTableFile::removeSideFiles() const {
  for (const char *side : kSideFiles)
    ::unlink((path_.string() + side).c_str());
}

void NewTableFile::giveName(const std::filesystem::path &table) {
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, table.c_str(), RENAME_NOREPLACE) == 0) {
    named_ = true;
    return;
  }
  // Where the file system cannot rename without replacing, a second link
  // does the same, and the hidden name goes after.
  if (errno == EINVAL || errno == ENOSYS) {
    if (::link(path_.c_str(), table.c_str()) == 0)
      return;
  }
  if (errno == EEXIST)
    throw EngineError(DBE_ERR_TABLE_EXISTS, "File: " + table.string());
  failed(table, errno);
}

void NewTableFile::replace(const std::filesystem::path &table) {
  if (::rename(path_.c_str(), table.c_str()) != 0)
    failed(table, errno);
  named_ = true;
}

bool NewTableFile::isTableFile(const std::filesystem::path &file) {
  static const char kHeader[] = "SQLite format 3";
  char header[sizeof kHeader] = {};
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool whole = ::read(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  return whole && std::equal(header, header + sizeof header, kHeader);
}

std::vector<std::string> NewTableFile::removeLeftovers(const std::filesystem::path &directory,
                                                       const std::string &table) {
  std::vector<std::string> removed;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (!table.empty() && name.rfind("." + table + ".", 0) != 0)
      continue;
    if (!entry.is_regular_file(error) ||
        !(isMadeName(name) || (isEarlierCreateName(name) && isTableFile(entry.path()))))
      continue;
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) { // its maker is gone
      for (const char *side : kSideFiles)
        ::unlink((entry.path().string() + side).c_str());
      if (::unlink(entry.path().c_str()) == 0)
        removed.push_back(name);
    }
    ::close(fd);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}
