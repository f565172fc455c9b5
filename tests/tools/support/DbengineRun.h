#pragma once
#include "tests/support/ProgramRun.h"

// The admin command, built beside the tests.
ProgramResult runDbengine(const std::vector<std::string> &args,
                          const std::map<std::string, std::string> &environment = {});

// Standard error with the time each summary line ends with (", 0.1 s")
// taken out: what a test can compare.
std::string withoutDurations(const std::string &err);
