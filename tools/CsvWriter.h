#pragma once
#include <ostream>
#include <string>
#include <vector>

// Writes comma-separated records (RFC 4180): CRLF after each record, a value
// quoted (quotes doubled) when it holds a comma, a quote or a line break.
class CsvWriter {
public:
  explicit CsvWriter(std::ostream &out) : out_(out) {}
  void write(const std::vector<std::string> &values);

private:
  std::ostream &out_;
};
