#include "drivers/sqlite/RecordLock.h"

#include "EngineError.h"
#include "dbengine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {
// Row ids are almost always positive; the rare negative ones get offsets
// of their own far above every positive one.
off_t offsetOf(int64_t rowid) { return rowid >= 0 ? rowid : LLONG_MAX / 2 + (-(rowid + 1)) % (LLONG_MAX / 4); }
} // namespace

RecordLock::RecordLock(std::filesystem::path lockFile) : file_(std::move(lockFile)) {}

RecordLock::~RecordLock() {
  if (fd_ >= 0)
    ::close(fd_); // ends every lock of this open file description
}

int RecordLock::descriptor() {
  if (fd_ < 0) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
      throw EngineError(DBE_ERR_DRIVER, {{DBE_ERR_DRIVER, errno, "Lock file " + file_.string() + ": " +
                                                                     std::strerror(errno)}});
  }
  return fd_;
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
  if (!setLock(rowid, F_WRLCK))
    return false;
  held_ = rowid;
  return true;
}

void RecordLock::release() {
  if (!held_)
    return;
  setLock(*held_, F_UNLCK);
  held_.reset();
}
