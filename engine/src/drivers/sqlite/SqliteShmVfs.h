#pragma once

// The name of SQLite's file layer as this engine uses it: the system's own,
// except that the disk blocks of the write-ahead log's shared-memory index
// ("-shm") are allocated before SQLite writes to them through its mapping.
//
// SQLite grows that file by writing one byte at the end of each memory page;
// on a file system of blocks smaller than a page (ext4 of 1 KiB blocks, as
// mkfs makes small ones) the rest of the page stays a hole, and a later write
// into the hole through the mapping, once the disk is full, ends the process
// with SIGBUS instead of failing cleanly. Allocated first, the space is there
// or the mapping fails with "database or disk is full". Registered before the
// first connection opens, with SQLite's settings for the process.
const char *allocatedShmVfs();
