/*
 * Replaces a file in one step: the constructor creates the temporary file, the caller writes
 * through stream(), and commit() flushes, syncs and renames. Without a commit() that ran to its
 * end, the destructor deletes the temporary file.
 */
#include "tools/ReplacingFile.h"

#include "data/Exceptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
[[noreturn]] void cannotWrite(const std::filesystem::path &file, int error) {
  throw Exception("cannot write " + file.string() + ": " + std::strerror(error));
}

mode_t modeForNewFile() {
  // umask() can only report the mask by setting another, so the old one is put back at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}
} // namespace

ReplacingFile::ReplacingFile(const std::filesystem::path &target) {
  std::error_code error;
  target_ = std::filesystem::weakly_canonical(std::filesystem::absolute(target), error);
  if (error)
    cannotWrite(target, error.value());
  // The same folder keeps both names on one file system, which rename() needs.
  std::string name = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(name.data());
  if (fd < 0)
    cannotWrite(target, errno);
  temporary_ = name;
  struct stat existing {};
  // mkstemp creates the file with mode 0600, so the mode has to be set: under umask 022 a new file
  // gets 0644.
  mode_t mode = ::stat(target_.c_str(), &existing) == 0 ? existing.st_mode & 07777 : modeForNewFile();
  ::fchmod(fd, mode);
  ::close(fd);
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!out_)
    cannotWrite(target, errno);
}

ReplacingFile::~ReplacingFile() {
  if (!committed_) {
    out_.close();
    ::unlink(temporary_.c_str());
  }
}

void ReplacingFile::commit() {
  out_.flush();
  if (!out_)
    cannotWrite(target_, errno ? errno : EIO);
  out_.close();
  int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  bool synced = fd >= 0 && ::fsync(fd) == 0;
  // Kept now, because close() may change errno.
  int syncError = errno;
  if (fd >= 0)
    ::close(fd);
  // The data must be on the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (!synced)
    cannotWrite(target_, syncError);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0)
    cannotWrite(target_, errno);
  committed_ = true;
}
