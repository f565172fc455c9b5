/*
 * Checks the UTF-8 and case functions at their limits: which byte sequences count as valid, how
 * broken bytes pass through decoding and back, and which letters match when case is ignored. The
 * tests share no state except the process locale, which the last one sets.
 */
#include "text/CaseFold.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(Utf8Validation, AcceptsOnlyWellFormedText) {
  // Most cases stand in pairs on either side of a limit: ED 9F BF is U+D7FF and valid, ED A0 80
  // would be the surrogate U+D800; F4 8F BF BF is U+10FFFF, F4 90 80 80 lies one past it. The name
  // is printed when a case fails.
  struct Case {
    const char *name;
    std::string text;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"cyrillic", "Молоко", true},
      {"three bytes", "€", true},
      {"four bytes", "😀", true},
      {"last before surrogates", "\xED\x9F\xBF", true},
      {"first after surrogates", "\xEE\x80\x80", true},
      {"last code point", "\xF4\x8F\xBF\xBF", true},
      {"overlong two bytes", "\xC0\xAF", false},
      {"overlong two bytes, largest", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x9F\xBF", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"first surrogate", "\xED\xA0\x80", false},
      {"last surrogate", "\xED\xBF\xBF", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead byte F5", "\xF5\x80\x80\x80", false},
      {"cut short at the end", "ab\xE2\x82", false},
      {"cut short before a letter",
       "\xE2\x82"
       "a",
       false},
      {"stray continuation", "a\x80", false},
      {"byte FF", "\xFF", false},
      {"single-byte Cyrillic", "\xCA\xE5\xF4\xE8\xF0", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(utf8::isValid(c.text), c.valid) << c.name;
}

TEST(Utf8Decoding, ABadByteIsOneCharacterOfItsOwnAndComesBackUnchanged) {
  // The literal is split because a hex escape takes every hex digit after it: "\xD0b" would be
  // read as one number.
  const std::string broken = "a\xD0"
                             "b\xFF"
                             "c\xE2\x82"
                             "\xC0\xAF"
                             "\xED\xA0\x80";
  // A bad byte becomes 0xDC00 plus its value, so D0 gives 0xDCD0. Valid UTF-8 cannot hold these
  // surrogates, so encode can tell them apart and restore the byte. The cut-short E2 82 gives two
  // characters, the encoded surrogate ED A0 80 three.
  EXPECT_EQ(utf8::decodeAll(broken), (std::u32string{U'a', 0xDCD0, U'b', 0xDCFF, U'c', 0xDCE2, 0xDC82, 0xDCC0,
                                                     0xDCAF, 0xDCED, 0xDCA0, 0xDC80}));
  EXPECT_EQ(utf8::encode(utf8::decodeAll(broken)), broken);
  EXPECT_EQ(utf8::length(broken), 12u);
  EXPECT_EQ(utf8::left(broken, 2), "a\xD0");
  EXPECT_EQ(utf8::foldCase(broken), broken);
}

TEST(Utf8Decoding, CountsAndCutsByCodePoints) {
  EXPECT_EQ(utf8::length("Молоко"), 6u);
  EXPECT_EQ(utf8::left("Молоко", 3), "Мол");
  // Three characters here are 1 + 3 + 4 = 8 bytes, so a cut by bytes would split one.
  EXPECT_EQ(utf8::left("a€😀b", 3), "a€😀");
  EXPECT_EQ(utf8::left("ab", 5), "ab");
}

// A bad byte once decoded into U+0080..U+00FF, where it matched the Latin-1
// letter of the same number when case was ignored.
TEST(CaseFold, ABadByteMatchesNoLetter) {
  EXPECT_FALSE(utf8::startsWithIgnoringCase("\xE9tude", "É"));
  EXPECT_FALSE(utf8::equalIgnoringCase("\xC9", "é"));
  EXPECT_TRUE(utf8::startsWithIgnoringCase("étude", "É"));
  // 0xDCC9 stands for the stray byte C9. Were it taken for U+00C9, the letter é would be among its
  // variants.
  EXPECT_EQ(utf8::caseVariants(0xDCC9), std::vector<char32_t>{0xDCC9});
}

TEST(CaseFold, FollowsUnicodeWhateverTheProcessLocale) {
  // In the C locale the C library changes the case of ASCII letters only, so the checks below fail
  // if folding leans on it.
  std::setlocale(LC_ALL, "C");
  // Folding goes letter by letter: ß stays ß and does not become ss.
  EXPECT_EQ(utf8::foldCase("ЁЛКА Straße ÄÖ"), "ёлка straße äö");
  EXPECT_TRUE(utf8::equalIgnoringCase("Молоко", "МОЛОКО"));
  EXPECT_FALSE(utf8::equalIgnoringCase("Молоко", "Молока"));
  EXPECT_TRUE(utf8::equalIgnoringCase("ΣΟΦΟΣ", "σοφος")); // the final sigma folds with the others
  EXPECT_TRUE(utf8::startsWithIgnoringCase("ёлка", "ЁЛ"));
  EXPECT_FALSE(utf8::startsWithIgnoringCase("ёл", "ЁЛК"));
  EXPECT_EQ(utf8::caseVariants(U'ё'), (std::vector<char32_t>{U'Ё', U'ё'}));
}

} // namespace
