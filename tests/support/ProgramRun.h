#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ProgramResult {
  int status = -1; // exit status; -1 when the program did not exit normally
  std::string out, err;
};

// Runs a program as a process of its own, with some environment variables
// changed (an empty value removes one), and waits for its end.
// argv[0] is a path, or a name looked up in $PATH.
ProgramResult runProgram(const std::vector<std::string> &argv,
                         const std::map<std::string, std::string> &environment = {});

// A program built beside the test executables (build/bin).
std::filesystem::path builtProgram(const std::string &name);
