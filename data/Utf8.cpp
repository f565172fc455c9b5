#include "data/Utf8.h"

#include <cwctype>
#include <locale.h>

namespace utf8 {
namespace {

// A byte that starts no valid sequence is carried as U+DC80..U+DCFF (code
// points that decoded UTF-8 never yields), so that append() writes it back unchanged.
constexpr char32_t kRawByteBase = 0xDC00;

// The number of continuation bytes a lead byte announces, or -1.
int continuationCount(unsigned char lead) {
  if (lead < 0x80) return 0;
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if ((lead & 0xF0) == 0xE0) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// The process locale may be "C" (ASCII case mapping only); a UTF-8 locale of
// our own gives the full Unicode mapping whatever the user's locale is.
locale_t unicodeLocale() {
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

} // namespace

char32_t decode(std::string_view text, std::size_t &pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const int more = continuationCount(lead);
  if (more == 0) {
    ++pos;
    return lead;
  }
  if (more < 0 || pos + more >= text.size()) {
    ++pos;
    return kRawByteBase + lead;
  }
  char32_t ch = lead & (0x3F >> more);
  for (int i = 1; i <= more; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kRawByteBase + lead;
    }
    ch = (ch << 6) | (next & 0x3F);
  }
  pos += more + 1;
  return ch;
}

void append(std::string &out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch >= kRawByteBase + 0x80 && ch <= kRawByteBase + 0xFF) {
    out += static_cast<char>(ch - kRawByteBase);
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

std::size_t length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) decode(text, pos);
  return count;
}

std::string left(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) decode(text, pos);
  return std::string(text.substr(0, pos));
}

std::string toLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t ch = decode(text, pos);
    append(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(ch), unicodeLocale())));
  }
  return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) { return toLower(a) == toLower(b); }

} // namespace utf8
