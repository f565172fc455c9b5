#include "tests/tools/support/DbengineOnTerminal.h"

#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

DbengineOnTerminal::DbengineOnTerminal(const std::vector<std::string> &args) {
  int side = -1, in[2];
  if (openpty(&terminal_, &side, nullptr, nullptr, nullptr) != 0 || pipe(in) != 0)
    throw std::runtime_error("cannot make a pseudo-terminal and a pipe");
  termios raw{};
  tcgetattr(side, &raw);
  cfmakeraw(&raw);
  tcsetattr(side, TCSANOW, &raw);
  std::vector<std::string> words{builtProgram("dbengine").string()};
  words.insert(words.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("cannot start dbengine");
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, STDOUT_FILENO);
    dup2(side, STDERR_FILENO);
    for (int fd : {in[0], in[1], nothing, side, terminal_})
      close(fd);
    std::vector<char *> argv;
    for (std::string &word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(side);
  close(in[0]);
  input_ = in[1];
}

DbengineOnTerminal::~DbengineOnTerminal() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {input_, terminal_})
    if (fd >= 0)
      close(fd);
}

void DbengineOnTerminal::write(const std::string &text) {
  if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("dbengine does not read its input");
}

bool DbengineOnTerminal::readTerminal(int milliseconds) {
  pollfd fd{terminal_, POLLIN, 0};
  if (poll(&fd, 1, milliseconds) <= 0)
    return true;
  char buffer[4096];
  const ssize_t n = read(terminal_, buffer, sizeof buffer);
  if (n <= 0) // EIO once the command's end closed the terminal's other side
    return false;
  shown_.append(buffer, static_cast<size_t>(n));
  return true;
}

const std::string &DbengineOnTerminal::shown(int milliseconds) {
  readTerminal(milliseconds);
  return shown_;
}

int DbengineOnTerminal::finish() {
  close(input_);
  input_ = -1;
  while (readTerminal(-1)) {
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
