#include "tools/CsvReader.h"

#include <algorithm>
#include <array>

namespace {
constexpr int kEnd = std::char_traits<char>::eof();
const std::string kByteOrderMark = "\xEF\xBB\xBF";
} // namespace

CsvError::CsvError(long line, const std::string &what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}

CsvReader::CsvReader(std::istream &in, char delimiter) : in_(in), delimiter_(delimiter) {
  while (ahead_.size() < kByteOrderMark.size() &&
         in_.peek() == static_cast<unsigned char>(kByteOrderMark[ahead_.size()]))
    ahead_.push_back(static_cast<char>(readByte()));
  if (ahead_ == kByteOrderMark)
    ahead_.clear();
  if (delimiter_ == kDetect)
    delimiter_ = detectDelimiter();
}

char CsvReader::detectDelimiter() {
  for (int ch = in_.peek(); ch != kEnd && ch != '\n' && ch != '\r'; ch = in_.peek())
    ahead_.push_back(static_cast<char>(readByte()));
  const std::array<char, 3> candidates{',', ';', '\t'};
  std::array<long, 3> counts{};
  bool quoted = false;
  for (char ch : ahead_) {
    if (ch == '"')
      quoted = !quoted;
    for (size_t i = 0; i < candidates.size(); ++i)
      counts[i] += !quoted && ch == candidates[i];
  }
  const auto most = std::max_element(counts.begin(), counts.end());
  return *most == 0 ? ',' : candidates[static_cast<size_t>(most - counts.begin())];
}

int CsvReader::peek() {
  // The cast keeps a byte FF from looking like the end of the text.
  return aheadAt_ < ahead_.size() ? static_cast<unsigned char>(ahead_[aheadAt_]) : in_.peek();
}

int CsvReader::readByte() {
  const int ch = in_.get();
  bytesRead_ += ch != kEnd;
  return ch;
}

int CsvReader::take() {
  if (aheadAt_ < ahead_.size())
    return static_cast<unsigned char>(ahead_[aheadAt_++]);
  return readByte();
}

int CsvReader::get() {
  int ch = take();
  if (ch == '\r') {
    if (peek() == '\n')
      take();
    ch = '\n';
  }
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
  // Only line ends before this character have been counted, so this is the line the record begins
  // on.
  recordLine_ = currentLine_;
  for (;;) {
    std::string value;
    if (ch == '"') {
      readQuoted(value);
      ch = get();
      if (ch != delimiter_ && ch != '\n' && ch != kEnd)
        throw CsvError(currentLine_,
                       "a closing quote must be followed by a delimiter or the end of the line");
    } else {
      while (ch != delimiter_ && ch != '\n' && ch != kEnd) {
        if (ch == '"')
          throw CsvError(currentLine_, "a quote inside a value that does not begin with a quote");
        value.push_back(static_cast<char>(ch));
        ch = get();
      }
    }
    values.push_back(std::move(value));
    if (ch != delimiter_)
      return true;
    // A delimiter promises another value, even at the end of the text: "a," gives "a" and an empty
    // value.
    ch = get();
  }
}

// Inside quotes every character is kept as it is; only the line count sees
// the line ends.
void CsvReader::readQuoted(std::string &value) {
  const long opened = currentLine_;
  for (;;) {
    int ch = take();
    if (ch == kEnd)
      throw CsvError(opened, "a quoted value is not closed");
    if (ch == '"') {
      if (peek() != '"')
        return;
      ch = take();
    }
    // A CR before an LF is left for the LF to count, so the pair adds one line, not two.
    if (ch == '\n' || (ch == '\r' && peek() != '\n'))
      ++currentLine_;
    value.push_back(static_cast<char>(ch));
  }
}
