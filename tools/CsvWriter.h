#pragma once
#include <ostream>
#include <string>
#include <vector>

// Writes delimiter-separated records (RFC 4180 with a comma): CRLF after each
// record, a value quoted (quotes doubled) when it holds the delimiter, a
// quote or a line break.
class CsvWriter {
public:
  explicit CsvWriter(std::ostream &out, char delimiter = ',') : out_(out), delimiter_(delimiter) {}
  void write(const std::vector<std::string> &values);

private:
  bool needsQuotes(const std::string &value) const;

  std::ostream &out_;
  char delimiter_;
};
