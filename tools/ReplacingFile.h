#pragma once
#include <filesystem>
#include <fstream>

// A file written under a temporary name beside its target and renamed over
// the target only when all of it is written: a failure half-way leaves the
// target as it was. A symbolic link as the target is followed, and the
// file's mode stays that of the file replaced (a new file gets the mode the
// umask allows).
class ReplacingFile {
public:
  explicit ReplacingFile(const std::filesystem::path &target);
  ~ReplacingFile(); // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile &) = delete;
  ReplacingFile &operator=(const ReplacingFile &) = delete;

  // The file the text ends in (links resolved).
  const std::filesystem::path &target() const { return target_; }
  std::ostream &stream() { return out_; }
  // Writes all out to the disk and puts the file in the target's place.
  void commit();

private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::ofstream out_;
  bool committed_ = false;
};
