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
// How long a lock is waited for when its holder shows no write under way
// (a program that marks none, or one just taking the lock for a write).
constexpr auto kTransientHold = std::chrono::milliseconds(100);
// How long a write under way is waited out: one that takes longer is stuck.
constexpr auto kLongestWrite = std::chrono::seconds(30);

// Row ids are almost always positive; the rare negative ones get offsets
// of their own far above every positive one.
off_t offsetOf(int64_t rowid) {
  return rowid >= 0 ? rowid : LLONG_MAX / 2 + (-(rowid + 1)) % (LLONG_MAX / 4);
}

// The byte that a record's writers share while a write is under way, in a
// range of its own above every record's lock.
off_t writeMarkOf(int64_t rowid) { return LLONG_MAX / 4 * 3 + offsetOf(rowid) % (LLONG_MAX / 8); }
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

bool RecordLock::setLock(off_t offset, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  lock.l_pid = 0;
  if (::fcntl(descriptor(), F_OFD_SETLK, &lock) == 0)
    return true;
  if (errno == EAGAIN || errno == EACCES)
    return false;
  throw EngineError(DBE_ERR_DRIVER,
                    {{DBE_ERR_DRIVER, errno, "Lock file " + file_.string() + ": " + std::strerror(errno)}});
}

// Whether another open file description marks a write of the record.
bool RecordLock::writtenByAnother(int64_t rowid) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = writeMarkOf(rowid);
  lock.l_len = 1;
  lock.l_pid = 0;
  if (::fcntl(descriptor(), F_OFD_GETLK, &lock) != 0)
    throw EngineError(DBE_ERR_DRIVER,
                      {{DBE_ERR_DRIVER, errno, "Lock file " + file_.string() + ": " + std::strerror(errno)}});
  return lock.l_type != F_UNLCK;
}

bool RecordLock::acquire(int64_t rowid) {
  if (holds(rowid))
    return true;
  release();
  // A row id is given again once its record is deleted, and the program that
  // deleted it holds the lock a moment after the delete is stored. A write
  // under way is waited out, and so is a short moment without one; a record
  // held for editing stays held far longer.
  auto start = std::chrono::steady_clock::now();
  while (!setLock(offsetOf(rowid), F_WRLCK)) {
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= kLongestWrite || (waited >= kTransientHold && !writtenByAnother(rowid)))
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  held_ = rowid;
  return true;
}

bool RecordLock::acquireForWrite(int64_t rowid) {
  if (holds(rowid))
    return true;
  if (!acquire(rowid))
    return false;
  // Shared: the mark is never refused.
  writing_ = setLock(writeMarkOf(rowid), F_RDLCK);
  return true;
}

void RecordLock::release() {
  if (!held_)
    return;
  // The record's lock first: whoever waits for it sees the write under way
  // until it has the record.
  setLock(offsetOf(*held_), F_UNLCK);
  if (writing_)
    setLock(writeMarkOf(*held_), F_UNLCK);
  writing_ = false;
  held_.reset();
}
