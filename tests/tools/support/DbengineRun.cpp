#include "tests/tools/support/DbengineRun.h"

#include <regex>

ProgramResult runDbengine(const std::vector<std::string> &args,
                          const std::map<std::string, std::string> &environment) {
  std::vector<std::string> argv{builtProgram("dbengine").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, environment);
}

std::string withoutDurations(const std::string &err) {
  static const std::regex duration(
      ", ([0-9]+\\.[0-9] s|[0-9]+ s|[0-9]+ min [0-9]{2} s|[0-9]+ h [0-9]{2} min)\n");
  return std::regex_replace(err, duration, "\n");
}
