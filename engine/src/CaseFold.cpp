/*
 * Decodes and encodes UTF-8, maps single code points between cases, and compares prefixes on
 * folded code points. startsWithIgnoringCase decodes both strings first and then folds them pair
 * by pair. The case functions share one locale object, created on first use and kept for the rest
 * of the process.
 */
#include "CaseFold.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace {
// A locale with Unicode character classes, made once; C.UTF-8 carries
// glibc's full case mapping.
locale_t unicodeLocale() {
  static locale_t locale = [] {
    // The first name the system accepts wins; if all fail, the null result makes lower and upper
    // use the process locale.
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0)))
        return made;
    return static_cast<locale_t>(0);
  }();
  return locale;
}

char32_t lower(char32_t c) {
  locale_t locale = unicodeLocale();
  return locale ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale))
                : static_cast<char32_t>(towlower(static_cast<wint_t>(c)));
}

char32_t upper(char32_t c) {
  locale_t locale = unicodeLocale();
  return locale ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale))
                : static_cast<char32_t>(towupper(static_cast<wint_t>(c)));
}
} // namespace

std::u32string decodeUtf8(const std::string &text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
    // stray continuation byte such as 0xA9 gets 0 and counts as invalid.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xc0) == 0x80;
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
      c = (c << 6) | (next & 0x3f);
    }
    if (!valid) {
      out += lead;
      // Skips one byte only, so a valid character right after a broken sequence is still decoded.
      ++i;
    } else {
      out += c;
      i += length;
    }
  }
  return out;
}

std::string encodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
  return out;
}

// Going through upper case first joins small letters that share a capital: both Greek sigmas,
// final and ordinary, become the ordinary one.
char32_t foldCase(char32_t c) { return lower(upper(c)); }

std::vector<char32_t> caseVariants(char32_t c) {
  std::vector<char32_t> variants{c, lower(c), upper(c), lower(upper(c)), upper(lower(c))};
  // std::unique drops only neighbouring duplicates, so the sort must come first; a digit leaves a
  // single entry.
  std::sort(variants.begin(), variants.end());
  variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
  return variants;
}

bool startsWithIgnoringCase(const std::string &text, const std::string &prefix) {
  std::u32string t = decodeUtf8(text), p = decodeUtf8(prefix);
  // Lengths are compared in code points, not bytes, which also keeps t[i] in range below; an empty
  // prefix matches every text.
  if (p.size() > t.size())
    return false;
  for (size_t i = 0; i < p.size(); ++i)
    if (foldCase(t[i]) != foldCase(p[i]))
      return false;
  return true;
}
