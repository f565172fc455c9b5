/*
 * Starts a helper program with its standard input and output piped to the test, then trades single
 * lines with it. Commands go down one pipe; answers are read in chunks into a buffer that outlives
 * the call, and lines are cut from its front. The peer ends either by having its input closed or
 * by SIGKILL; both ways reap the child and set pid_ to -1, so the destructor can follow either.
 */
#include "tests/support/PeerProcess.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::filesystem::path besideThisExecutable(const std::string &program) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / program;
}

} // namespace

PeerProcess::PeerProcess(const std::string &program, const std::vector<std::string> &arguments) {
  int in[2], out[2];
  // Close-on-exec: another peer started later must not hold this one's input open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose close-on-exec, so the peer keeps descriptors 0 and 1 across the
  // exec.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string path = besideThisExecutable(program).string();
  std::vector<std::string> words{path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const int result = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The peer's ends are dropped here: while the test held out[1], reading would never reach end of
  // file after the peer ended.
  close(in[0]);
  close(out[1]);
  toPeer_ = in[1];
  fromPeer_ = out[0];
  if (result != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + path);
  }
}

PeerProcess::~PeerProcess() {
  kill();
  if (toPeer_ >= 0)
    close(toPeer_);
  if (fromPeer_ >= 0)
    close(fromPeer_);
}

std::string PeerProcess::ask(const std::string &command) {
  send(command);
  return readLine();
}

void PeerProcess::send(const std::string &line) {
  const std::string text = line + "\n";
  if (write(toPeer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("the peer does not listen");
}

int PeerProcess::finish() {
  if (toPeer_ >= 0)
    close(toPeer_);
  // Keeps the destructor from closing the same number again.
  toPeer_ = -1;
  if (pid_ < 0)
    return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PeerProcess::readLine() {
  // One read may bring part of a line or several. After "a\nb" this call returns "a", and "b"
  // waits in buffered_ for the rest of its line.
  for (;;) {
    if (auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    char chunk[256];
    const ssize_t got = read(fromPeer_, chunk, sizeof chunk);
    if (got <= 0)
      return "<the peer ended>";
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

void PeerProcess::kill() {
  if (pid_ < 0)
    return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}
