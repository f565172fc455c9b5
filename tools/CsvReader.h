#pragma once
#include <cstdint>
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

// Reads delimiter-separated records (RFC 4180, and the variants spreadsheets
// write) from UTF-8 text: quoted values with doubled quotes, line ends CR LF,
// LF or a lone CR, line breaks inside quotes kept exactly as written, a
// byte-order mark before the first record. Empty lines hold no record.
class CsvReader {
public:
  // kDetect: the delimiter is the one of ',', ';' and tab that the first line
  // holds most of outside quotes (',' when it holds none).
  static constexpr char kDetect = 0;
  explicit CsvReader(std::istream &in, char delimiter = ',');

  char delimiter() const { return delimiter_; }
  // The next record's values; false at the end of the text.
  bool next(std::vector<std::string> &values);
  // The line (from 1) on which the record last read begins.
  long line() const { return recordLine_; }
  // The bytes read of the text so far (a little ahead of the records read).
  std::int64_t bytesRead() const { return bytesRead_; }

private:
  int peek();
  int take();
  int readByte(); // from the stream, counted
  // The next character outside quotes; every line end comes as one '\n'.
  int get();
  void readQuoted(std::string &value);
  char detectDelimiter();

  std::istream &in_;
  // Text read ahead (the byte-order mark skipped, the first line when the
  // delimiter is detected), served before the rest of the stream.
  std::string ahead_;
  size_t aheadAt_ = 0;
  char delimiter_;
  long currentLine_ = 1;
  long recordLine_ = 0;
  std::int64_t bytesRead_ = 0;
};
