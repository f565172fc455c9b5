/*
 * Converts between UTF-8 bytes and code points, with decode and append as the two primitives
 * beneath the rest. Callers loop while pos is below the size, and decode advances pos by at least
 * one byte, so the loops end. Since append reverses decode even for bad bytes,
 * encode(decodeAll(text)) gives the same bytes back.
 */
#include "text/Utf8.h"

#include <utf8proc.h>

namespace utf8 {
namespace {

constexpr char32_t kBadByteBase = 0xDC00;

// Only bytes from 0x80 up can be bad, hence the range U+DC80..U+DCFF.
bool isBadByte(char32_t ch) { return ch >= kBadByteBase + 0x80 && ch <= kBadByteBase + 0xFF; }

} // namespace

// Needs pos below text.size(), as the lead byte is read unchecked.
char32_t decode(std::string_view text, std::size_t &pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  utf8proc_int32_t ch = 0;
  const utf8proc_ssize_t used =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text.data() + pos),
                       static_cast<utf8proc_ssize_t>(text.size() - pos), &ch);
  // Only the one byte is consumed, so decoding resumes at the next: a stray 0xFF becomes U+DCFF.
  if (used <= 0) {
    ++pos;
    return kBadByteBase + lead;
  }
  pos += static_cast<std::size_t>(used);
  return static_cast<char32_t>(ch);
}

bool isValid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (isBadByte(decode(text, pos)))
      return false;
  return true;
}

std::u32string decodeAll(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();)
    out += decode(text, pos);
  return out;
}

void append(std::string &out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (isBadByte(ch)) {
    // Must be tested before the three-byte branch, which would otherwise encode U+DCFF as three
    // bytes instead of 0xFF.
    out += static_cast<char>(ch - kBadByteBase);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t ch : text)
    append(out, ch);
  return out;
}

std::size_t length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count)
    decode(text, pos);
  return count;
}

std::string left(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // Stops at the end of a shorter text, and cuts only where decode stopped, so no sequence is
  // split.
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken)
    decode(text, pos);
  return std::string(text.substr(0, pos));
}

} // namespace utf8
