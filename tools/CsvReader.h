#pragma once
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

// A malformed CSV record: the message names the line it was found on.
class CsvError : public std::runtime_error {
public:
  CsvError(long line, const std::string &what);
  long line() const { return line_; }

private:
  long line_;
};

// Reads comma-separated records (RFC 4180) from UTF-8 text: quoted values
// with doubled quotes, CRLF or LF line ends, line breaks inside quotes, a
// byte-order mark before the first record. Empty lines hold no record.
class CsvReader {
public:
  explicit CsvReader(std::istream &in);

  // The next record's values; false at the end of the text.
  bool next(std::vector<std::string> &values);
  // The line (from 1) on which the record last read begins.
  long line() const { return recordLine_; }

private:
  // The next character; a CRLF comes as one '\n'.
  int get();
  int getRaw();
  void readQuoted(std::string &value);

  std::istream &in_;
  // Bytes read ahead while looking for the byte-order mark, last first: never a
  // quote or a line end, so peeking past them is safe.
  std::string pending_;
  long currentLine_ = 1;
  long recordLine_ = 0;
};
