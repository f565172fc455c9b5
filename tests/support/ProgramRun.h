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

// Runs a program and kills it, as a kill from outside would, as soon as its
// standard error shows a text: a program stopped half-way through its work.
// The result holds what it wrote there until then; status -1 when killed.
ProgramResult runProgramKilledWhenItSays(const std::vector<std::string> &argv, const std::string &text);

// A program built beside the test executables (build/bin).
std::filesystem::path builtProgram(const std::string &name);
