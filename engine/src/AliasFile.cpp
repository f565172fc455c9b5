/*
 * Alias files are split into lines, and changed by editing those lines and replacing the whole
 * file. A rewrite resolves symbolic links, takes the lock, reads, lets the caller edit, writes a
 * temporary file and renames it into place. Comments and unknown lines travel through as plain
 * text, because lines are interpreted only when a name or target is asked for.
 */
#include "AliasFile.h"

#include "EngineError.h"
#include "dbengine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Callers pass errno as a value, so it is fixed before the strings built here can disturb it. A
// given reason replaces the system's text.
[[noreturn]] void fail(const std::filesystem::path &file, int error, const std::string &reason = {}) {
  throw EngineError(DBE_ERR_CONFIG,
                    {{DBE_ERR_CONFIG, 0, "File: " + file.string()},
                     {DBE_ERR_CONFIG, error, reason.empty() ? std::strerror(error) : reason}});
}

// Closes a descriptor when it goes.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  // Gives up ownership, leaving -1 so that the destructor closes nothing.
  int release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};

AliasFileText parse(std::string text) {
  AliasFileText result;
  if (text.starts_with(kByteOrderMark)) {
    result.byteOrderMark = true;
    text.erase(0, kByteOrderMark.size());
  }
  size_t start = 0;
  // "a=1\nb=2" and "a=1\nb=2\n" both give two lines, as a final newline adds no empty one. A "\r"
  // stays in its line, so untouched lines keep their endings.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    result.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

std::string joined(const AliasFileText &text) {
  std::string out = text.byteOrderMark ? std::string(kByteOrderMark) : std::string();
  for (const auto &line : text.lines)
    out += line + "\n";
  return out;
}

bool writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop goes on from what was accepted. An
    // interrupted call is repeated.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The file a write lands in: the end of a chain of symbolic links.
std::filesystem::path realFile(const std::filesystem::path &file) {
  std::filesystem::path path = std::filesystem::absolute(file);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    // A missing path is not a link either, so a link pointing at nothing yields its target, and
    // the file is created there.
    if (!std::filesystem::is_symlink(path, error))
      return path;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error)
      return path;
    // A relative link counts from its own directory: /a/x.conf pointing to ../b/y.conf becomes
    // /a/../b/y.conf.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  fail(file, ELOOP);
}

} // namespace

std::string trimmedAliasText(const std::string &text) {
  auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos)
    return {};
  auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

std::string aliasKey(const std::string &name) {
  std::string key = trimmedAliasText(name);
  // The unsigned char parameter matters: toupper is undefined for negative values other than EOF,
  // which bytes above 127 can be as plain char.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
  return key;
}

std::string AliasFileText::definedName(const std::string &line) {
  std::string text = trimmedAliasText(line);
  if (text.empty() || text[0] == '#' || text.find('=') == std::string::npos)
    return {};
  return aliasKey(writtenName(text));
}

std::string AliasFileText::writtenName(const std::string &line) {
  return trimmedAliasText(line.substr(0, line.find('=')));
}

std::string AliasFileText::definedTarget(const std::string &line) {
  return trimmedAliasText(line.substr(line.find('=') + 1));
}

std::optional<AliasFileText> readAliasFile(const std::filesystem::path &file) {
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Only a missing file counts as having no aliases. Other failures, such as denied permission,
    // are thrown.
    if (errno == ENOENT)
      return std::nullopt;
    fail(file, errno);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0)
    fail(file, errno);
  if (S_ISDIR(info.st_mode))
    fail(file, EISDIR, "a folder stands where the aliases file should be");
  if (!S_ISREG(info.st_mode))
    fail(file, EINVAL, "not a regular file");
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      fail(file, errno);
    if (n == 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return parse(std::move(text));
}

void rewriteAliasFile(const std::filesystem::path &file, const std::function<bool(AliasFileText &)> &edit) {
  const std::filesystem::path target = realFile(file);
  std::error_code ignored;
  if (target.has_parent_path())
    std::filesystem::create_directories(target.parent_path(), ignored);

  // The lock sits beside the resolved target, so writers coming through different links share it.
  // It is held until return, through edit too: an edit that rewrites the same file would wait for
  // itself forever. The lock file stays, since removing it could let two writers lock different
  // files.
  Descriptor lock(::open((target.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0)
    fail(file, errno);
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR)
      fail(file, errno);

  // Read only once the lock is held, or another writer's change made in between would be lost.
  AliasFileText text = readAliasFile(target).value_or(AliasFileText{});
  if (!edit(text))
    return;

  struct stat before;
  const bool existed = ::stat(target.c_str(), &before) == 0;
  static std::atomic<unsigned> counter{0};
  const std::string temporary =
      target.string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (out.get() < 0)
    fail(file, errno);
  // Each step either works or leaves the old file as it was.
  auto step = [&](bool done) {
    if (done)
      return;
    // Saved first because unlink may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    fail(file, error);
  };
  if (existed) {
    step(::fchmod(out.get(), before.st_mode & 07777) == 0);
    // Only root hands the new file to the old owner; for other users it belongs to whoever writes
    // it.
    step(::geteuid() != 0 || ::fchown(out.get(), before.st_uid, before.st_gid) == 0);
  }
  step(writeAll(out.get(), joined(text)));
  // The data must reach the disk before the rename gives it the real name. Closing through release
  // lets a close error count and keeps the destructor from closing twice.
  step(::fsync(out.get()) == 0 && ::close(out.release()) == 0);
  step(::rename(temporary.c_str(), target.c_str()) == 0);
}
