#include "tools/CsvWriter.h"

bool CsvWriter::needsQuotes(const std::string &value) const {
  return value.find_first_of({delimiter_, '"', '\r', '\n'}) != std::string::npos;
}

void CsvWriter::write(const std::vector<std::string> &values) {
  // A record of one empty value would be an empty line, which readers skip.
  if (values.size() == 1 && values[0].empty()) {
    out_ << "\"\"\r\n";
    return;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0)
      out_ << delimiter_;
    const std::string &value = values[i];
    if (!needsQuotes(value)) {
      out_ << value;
      continue;
    }
    out_ << '"';
    for (char ch : value) {
      if (ch == '"')
        out_ << '"';
      out_ << ch;
    }
    out_ << '"';
  }
  out_ << "\r\n";
}
