#pragma once
#include "tests/support/ProgramRun.h"

// The admin command, built beside the tests.
ProgramResult runDbengine(const std::vector<std::string> &args,
                          const std::map<std::string, std::string> &environment = {});
