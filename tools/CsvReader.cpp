#include "tools/CsvReader.h"

#include <algorithm>

namespace {
constexpr int kEnd = std::char_traits<char>::eof();
const std::string kByteOrderMark = "\xEF\xBB\xBF";
} // namespace

CsvError::CsvError(long line, const std::string &what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}

CsvReader::CsvReader(std::istream &in) : in_(in) {
  while (pending_.size() < kByteOrderMark.size() && in_.peek() == static_cast<unsigned char>(
                                                                       kByteOrderMark[pending_.size()]))
    pending_.push_back(static_cast<char>(in_.get()));
  if (pending_ == kByteOrderMark)
    pending_.clear();
  std::reverse(pending_.begin(), pending_.end());
}

int CsvReader::getRaw() {
  if (pending_.empty())
    return in_.get();
  int ch = static_cast<unsigned char>(pending_.back());
  pending_.pop_back();
  return ch;
}

int CsvReader::get() {
  int ch = getRaw();
  if (ch == '\r' && in_.peek() == '\n')
    ch = in_.get();
  if (ch == '\n')
    ++currentLine_;
  return ch;
}

bool CsvReader::next(std::vector<std::string> &values) {
  values.clear();
  int ch = get();
  while (ch == '\n')
    ch = get();
  if (ch == kEnd)
    return false;
  recordLine_ = currentLine_;
  for (;;) {
    std::string value;
    if (ch == '"') {
      readQuoted(value);
      ch = get();
      if (ch != ',' && ch != '\n' && ch != kEnd)
        throw CsvError(currentLine_, "a closing quote must be followed by a comma or the end of the line");
    } else {
      while (ch != ',' && ch != '\n' && ch != kEnd) {
        if (ch == '"')
          throw CsvError(currentLine_, "a quote inside a value that does not begin with a quote");
        value.push_back(static_cast<char>(ch));
        ch = get();
      }
    }
    values.push_back(std::move(value));
    if (ch != ',')
      return true;
    ch = get();
  }
}

void CsvReader::readQuoted(std::string &value) {
  long opened = currentLine_;
  for (;;) {
    int ch = get();
    if (ch == kEnd)
      throw CsvError(opened, "a quoted value is not closed");
    if (ch == '"') {
      if (in_.peek() != '"')
        return;
      ch = get();
    }
    value.push_back(static_cast<char>(ch));
  }
}
