/*
 * Compares and folds text without regard to case, one code point at a time. Text passes through
 * decode, foldCase and append, so a fold may change its length in bytes.
 */
#include "text/CaseFold.h"

#include "text/Utf8.h"

#include <algorithm>
#include <utf8proc.h>

namespace utf8 {
namespace {

char32_t lower(char32_t ch) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(ch)));
}
char32_t upper(char32_t ch) {
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(ch)));
}

} // namespace

// Upper case comes first to join letters that share a capital: final sigma U+03C2 goes to U+03A3
// and then U+03C3, while lower alone would leave it apart from U+03C3.
char32_t foldCase(char32_t ch) { return lower(upper(ch)); }

std::string foldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();)
    append(out, foldCase(decode(text, pos)));
  return out;
}

std::vector<char32_t> caseVariants(char32_t ch) {
  std::vector<char32_t> variants{ch, lower(ch), upper(ch), lower(upper(ch)), upper(lower(ch))};
  std::sort(variants.begin(), variants.end());
  variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
  return variants;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) { return foldCase(a) == foldCase(b); }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  std::size_t t = 0, p = 0;
  while (p < prefix.size()) {
    // The end test must come before decode, which reads text[t] unchecked. An empty prefix
    // matches.
    if (t == text.size() || foldCase(decode(text, t)) != foldCase(decode(prefix, p)))
      return false;
  }
  return true;
}

} // namespace utf8
