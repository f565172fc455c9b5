/*
 * Runs child programs with fork and exec and collects what they write. One way captures both
 * output streams until they close; the other watches standard error alone and kills the child once
 * a text appears. Both reap the child and turn its wait status into an exit code or -1. A program
 * that cannot be executed gives status 127 and no exception, since that failure happens in the
 * child.
 */
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

extern char **environ;

namespace {

// Copies the inherited variables whose names are not in changes, then adds the changed ones that
// have a value. From PATH=/bin and LANG=C, the changes {LANG: "", A: "1"} give PATH=/bin and A=1.
std::vector<std::string> environmentWith(const std::map<std::string, std::string> &changes) {
  std::vector<std::string> result;
  for (char **entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (!changes.count(text.substr(0, text.find('='))))
      result.push_back(text);
  }
  for (const auto &[name, value] : changes)
    if (!value.empty())
      result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into texts, which must outlive the result and stay unaltered; exec needs the
// null at the end.
std::vector<char *> pointers(std::vector<std::string> &texts) {
  std::vector<char *> result;
  for (auto &text : texts)
    result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Reads both pipes until both are closed, so that neither fills up and stalls the program.
void drain(int outFd, int errFd, ProgramResult &result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string *targets[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    // A poll interrupted by a signal is tried again.
    if (poll(fds, 2, -1) < 0)
      continue;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; it must still be read, because the read
      // that returns 0 is what ends the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        targets[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished stream drops out while the other goes
        // on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

} // namespace

ProgramResult runProgram(const std::vector<std::string> &argv,
                         const std::map<std::string, std::string> &environment) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environmentWith(environment);
  std::vector<char *> argp = pointers(args), envp = pointers(env);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0)
    throw std::runtime_error("cannot make pipes");
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("cannot start " + argv.at(0));
  if (pid == 0) {
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    execvpe(argp[0], argp.data(), envp.data());
    // _exit leaves alone the exit handlers and unflushed stdio buffers the child copied from the
    // test.
    _exit(127);
  }
  // With these write ends still open here, drain would never see the end of either stream.
  close(out[1]);
  close(err[1]);
  ProgramResult result;
  drain(out[0], err[0], result);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ProgramResult runProgramKilledWhenItSays(const std::vector<std::string> &argv, const std::string &text) {
  std::vector<std::string> args = argv;
  std::vector<char *> argp = pointers(args);
  int err[2];
  if (pipe(err) != 0)
    throw std::runtime_error("cannot make a pipe");
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("cannot start " + argv.at(0));
  if (pid == 0) {
    int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    execvp(argp[0], argp.data());
    _exit(127);
  }
  close(err[1]);
  ProgramResult result;
  char buffer[4096];
  // The search covers everything read so far, so a text split between two reads is still found.
  for (ssize_t n;
       result.err.find(text) == std::string::npos && (n = read(err[0], buffer, sizeof buffer)) > 0;)
    result.err.append(buffer, static_cast<size_t>(n));
  // When the stream ends without the text, the program is left to finish and its own exit status
  // is reported.
  if (result.err.find(text) != std::string::npos)
    kill(pid, SIGKILL);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::filesystem::path builtProgram(const std::string &name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}
