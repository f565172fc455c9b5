#include "tests/tools/support/DbengineRun.h"

ProgramResult runDbengine(const std::vector<std::string> &args,
                          const std::map<std::string, std::string> &environment) {
  std::vector<std::string> argv{builtProgram("dbengine").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, environment);
}
