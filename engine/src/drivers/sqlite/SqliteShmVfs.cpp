#include "drivers/sqlite/SqliteShmVfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {
constexpr const char *kName = "engine-allocated-shm";

sqlite3_vfs *systemVfs() {
  static sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
  return vfs;
}

// An open file of the layer: the system layer's own file follows it.
struct File {
  sqlite3_file base;
  const char *database; // the table file's name, for a table file; else null
  sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *fileOf(sqlite3_file *file) { return reinterpret_cast<File *>(file); }
sqlite3_file *real(sqlite3_file *file) { return fileOf(file)->real(); }
const sqlite3_io_methods &methods(sqlite3_file *file) { return *real(file)->pMethods; }

// The descriptor SQLite keeps open on the index. The index is never opened
// (and so closed) here as well: closing any descriptor of a file ends every
// lock this process holds on it, and SQLite's locks on the index keep the
// programs that share it apart.
int indexDescriptor(const char *database) {
  struct stat index {};
  if (::stat((std::string(database) + "-shm").c_str(), &index) != 0)
    return -1;
  DIR *descriptors = ::opendir("/proc/self/fd");
  if (!descriptors)
    return -1;
  int found = -1;
  while (const dirent *entry = ::readdir(descriptors)) {
    int fd = std::atoi(entry->d_name);
    struct stat info {};
    if (entry->d_name[0] != '.' && fd != ::dirfd(descriptors) && ::fstat(fd, &info) == 0 &&
        info.st_dev == index.st_dev && info.st_ino == index.st_ino) {
      found = fd;
      break;
    }
  }
  ::closedir(descriptors);
  return found;
}

// Allocates the blocks of the first `size` bytes of the index, within its
// present length; false when the disk has no room for them.
bool allocateIndex(const char *database, sqlite3_int64 size) {
  int fd = indexDescriptor(database);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0)
    return true; // nothing this layer can allocate
  // File systems without fallocate, and indexes open only for reading, are
  // left as SQLite made them.
  off_t length = std::min<off_t>(size, info.st_size);
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0 || errno != ENOSPC;
}

int shmMap(sqlite3_file *file, int region, int regionSize, int extend, void volatile **mapped) {
  int rc = methods(file).xShmMap(real(file), region, regionSize, extend, mapped);
  const char *database = fileOf(file)->database;
  if (rc == SQLITE_OK && *mapped && database &&
      !allocateIndex(database, static_cast<sqlite3_int64>(region + 1) * regionSize))
    return SQLITE_FULL;
  return rc;
}

int close(sqlite3_file *file) {
  int rc = methods(file).xClose(real(file));
  file->pMethods = nullptr;
  return rc;
}
int read(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return methods(f).xRead(real(f), b, n, o); }
int write(sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
  return methods(f).xWrite(real(f), b, n, o);
}
int truncate(sqlite3_file *f, sqlite3_int64 size) { return methods(f).xTruncate(real(f), size); }
int sync(sqlite3_file *f, int flags) { return methods(f).xSync(real(f), flags); }
int fileSize(sqlite3_file *f, sqlite3_int64 *size) { return methods(f).xFileSize(real(f), size); }
int lock(sqlite3_file *f, int level) { return methods(f).xLock(real(f), level); }
int unlock(sqlite3_file *f, int level) { return methods(f).xUnlock(real(f), level); }
int checkReserved(sqlite3_file *f, int *out) { return methods(f).xCheckReservedLock(real(f), out); }
int fileControl(sqlite3_file *f, int op, void *arg) { return methods(f).xFileControl(real(f), op, arg); }
int sectorSize(sqlite3_file *f) { return methods(f).xSectorSize(real(f)); }
int deviceCharacteristics(sqlite3_file *f) { return methods(f).xDeviceCharacteristics(real(f)); }
int shmLock(sqlite3_file *f, int offset, int n, int flags) {
  return methods(f).xShmLock(real(f), offset, n, flags);
}
void shmBarrier(sqlite3_file *f) { methods(f).xShmBarrier(real(f)); }
int shmUnmap(sqlite3_file *f, int deleteFlag) { return methods(f).xShmUnmap(real(f), deleteFlag); }
int fetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return methods(f).xFetch(real(f), o, n, p); }
int unfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return methods(f).xUnfetch(real(f), o, p); }

// For files whose system layer knows shared memory and memory mapping (3),
// or only the first (2), or neither (1): each gets the calls it has.
const sqlite3_io_methods kMethods[] = {
    {1, close, read, write, truncate, sync, fileSize, lock, unlock, checkReserved, fileControl, sectorSize,
     deviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, close, read, write, truncate, sync, fileSize, lock, unlock, checkReserved, fileControl, sectorSize,
     deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, nullptr, nullptr},
    {3, close, read, write, truncate, sync, fileSize, lock, unlock, checkReserved, fileControl, sectorSize,
     deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, fetch, unfetch},
};

int open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
  File *own = fileOf(file);
  own->base.pMethods = nullptr;
  own->database = (flags & SQLITE_OPEN_MAIN_DB) ? name : nullptr;
  int rc = systemVfs()->xOpen(systemVfs(), name, own->real(), flags, outFlags);
  if (own->real()->pMethods) {
    int version = std::min(own->real()->pMethods->iVersion, 3);
    own->base.pMethods = &kMethods[std::max(version, 1) - 1];
  }
  return rc;
}

sqlite3_vfs makeVfs() {
  sqlite3_vfs vfs = *systemVfs();
  vfs.szOsFile = static_cast<int>(sizeof(File)) + systemVfs()->szOsFile;
  vfs.zName = kName;
  vfs.pNext = nullptr;
  vfs.xOpen = open;
  return vfs;
}
} // namespace

const char *allocatedShmVfs() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    // Before SQLite starts, which finding the system's layer does: no count
    // of the memory it holds, which the engine never reads and which takes
    // a lock around every allocation. Refused when the program started
    // SQLite already, which costs nothing but the lock.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    static sqlite3_vfs vfs = makeVfs();
    sqlite3_vfs_register(&vfs, 0);
  });
  return kName;
}
