#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

// The write lock on one record, shared with every program that respects it:
// an open-file-description lock on the byte at offset = row id of the side
// file "<table file>.lck". Each cursor has its own open file description,
// so two cursors conflict even in one process, and the lock ends with the
// process. A cursor holds at most one record lock.
class RecordLock {
public:
  explicit RecordLock(const std::filesystem::path &tableFile);
  ~RecordLock();
  RecordLock(const RecordLock &) = delete;
  RecordLock &operator=(const RecordLock &) = delete;

  // Takes the lock of a record (releasing any other held); false when
  // another program or cursor holds it for longer than a write takes.
  bool acquire(int64_t rowid);
  // As acquire, for one write only: while it is held, others see the record
  // being written and wait for the write to end, however slow the machine.
  bool acquireForWrite(int64_t rowid);
  void release();
  bool holds(int64_t rowid) const { return held_ == rowid; }

private:
  int descriptor();
  void shareLikeTheTable();
  bool setLock(off_t offset, short type);
  bool writtenByAnother(int64_t rowid);
  std::filesystem::path table_;
  std::filesystem::path file_; // "<table file>.lck"
  int fd_ = -1;
  std::optional<int64_t> held_;
  bool writing_ = false;
};
