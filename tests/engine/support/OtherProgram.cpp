#include "tests/engine/support/OtherProgram.h"

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string besideThisProgram(const std::string &name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}
} // namespace

OtherProgram::OtherProgram(const std::string &name, const std::vector<std::string> &arguments) {
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0)
    throw std::runtime_error("pipe failed");
  std::string path = besideThisProgram(name);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(in[0], STDIN_FILENO);
    close(out[0]);
    close(out[1]);
    close(in[0]);
    close(in[1]);
    std::vector<char *> argv{const_cast<char *>(path.c_str())};
    for (const auto &argument : arguments)
      argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  output_ = out[0];
  input_ = in[1];
}

OtherProgram::~OtherProgram() {
  kill();
  if (output_ >= 0)
    close(output_);
}

std::string OtherProgram::readLine() {
  std::string line;
  char c;
  while (read(output_, &c, 1) == 1 && c != '\n')
    line += c;
  return line;
}

void OtherProgram::kill() {
  if (pid_ <= 0)
    return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  if (input_ >= 0)
    close(input_);
  input_ = -1;
}

int OtherProgram::wait() {
  if (input_ >= 0)
    close(input_);
  input_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int OtherProgram::run(const std::string &name, const std::vector<std::string> &arguments) {
  return OtherProgram(name, arguments).wait();
}
