#include "drivers/sqlite/RecordLock.h"

#include "EngineError.h"
#include "dbengine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <climits>
#include <cstring>

namespace {
// How long a lock taken only for one write is held at the most.
constexpr auto kTransientHold = std::chrono::milliseconds(100);

// Row ids are almost always positive; the rare negative ones get offsets
// of their own far above every positive one.
off_t offsetOf(int64_t rowid) {
  return rowid >= 0 ? rowid : LLONG_MAX / 2 + (-(rowid + 1)) % (LLONG_MAX / 4);
}
} // namespace

RecordLock::RecordLock(const std::filesystem::path &tableFile)
    : table_(tableFile), file_(tableFile.string() + ".lck") {}

RecordLock::~RecordLock() {
  if (fd_ >= 0)
    ::close(fd_); // ends every lock of this open file description
}

int RecordLock::descriptor() {
  if (fd_ < 0) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
      fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0)
        shareLikeTheTable();
      else if (errno == EEXIST) // another program made it first
        fd_ = ::open(file_.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd_ < 0)
      throw EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, errno,
                                          "Lock file " + file_.string() + ": " + std::strerror(errno)}});
  }
  return fd_;
}

// Whoever may write the table must be able to lock its records: the lock
// file gets the table file's group and its read and write bits, whatever
// this program's umask.
void RecordLock::shareLikeTheTable() {
  struct stat table {};
  if (::stat(table_.c_str(), &table) != 0)
    return;
  if (::fchown(fd_, static_cast<uid_t>(-1), table.st_gid) != 0) {
    // Not a member of the table's group: the file stays in this user's group.
  }
  ::fchmod(fd_, table.st_mode & 0666);
}

bool RecordLock::setLock(int64_t rowid, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offsetOf(rowid);
  lock.l_len = 1;
  lock.l_pid = 0;
  if (::fcntl(descriptor(), F_OFD_SETLK, &lock) == 0)
    return true;
  if (errno == EAGAIN || errno == EACCES)
    return false;
  throw EngineError(DBE_ERR_DRIVER,
                    {{DBE_ERR_DRIVER, errno, "Lock file " + file_.string() + ": " + std::strerror(errno)}});
}

bool RecordLock::acquire(int64_t rowid) {
  if (holds(rowid))
    return true;
  release();
  // A row id is given again once its record is deleted, and the program that
  // deleted it holds the lock a moment after the delete is stored. That
  // moment is waited out; a record held for editing stays held far longer.
  auto deadline = std::chrono::steady_clock::now() + kTransientHold;
  while (!setLock(rowid, F_WRLCK)) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  held_ = rowid;
  return true;
}

void RecordLock::release() {
  if (!held_)
    return;
  setLock(*held_, F_UNLCK);
  held_.reset();
}
