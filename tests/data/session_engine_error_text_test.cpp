/*
 * Checks how an engine failure is turned into the message a user reads. A failure code, its list
 * of entries and a lookup function for code texts go in, and one text with lines parted by CR LF
 * comes out. The lookup is passed as a parameter, so a small fixed table replaces the engine and
 * none has to be loaded. The separate wording for an engine that cannot start is checked at the
 * end.
 */
#include "data/EngineErrorText.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Entries = std::vector<EDBEngineError::Entry>;

// A stand-in for the engine's table of code texts; codes not listed have none.
std::string codeText(int code) {
  static const std::map<int, std::string> texts = {
      {0x2701, "Table does not exist"},
      {0x2702, "Index does not exist"},
      {0x2801, "Record locked by another program"},
      {0x2803, "Key violation"},
      {0x2EC4, "Storage driver failure"},
      {0x2F00, "Ошибка ключа"},
  };
  auto found = texts.find(code);
  // An empty result means the code has no text, and the message builder then skips that line.
  return found == texts.end() ? "" : found->second;
}

// An entry holds a code, a native driver code and a context text, in that order.
struct TextCase {
  const char *what;
  int code;
  Entries entries;
  std::string expected;
};

class EngineFailureText : public testing::TestWithParam<TextCase> {};

TEST_P(EngineFailureText, IsBuiltFromTheEngineTexts) {
  const TextCase &c = GetParam();
  EXPECT_EQ(engineFailureText(c.code, c.entries, codeText), c.expected) << c.what;
}

// The main code's text comes first, then each entry's code text and context. An entry's code text
// is left out when its native code is not zero, and all code texts are left out when the main code
// is 0x2EC4. Repeats are dropped whatever their letter case: for 0x2803 the context "KEY
// VIOLATION" adds nothing, while the second entry still adds "Table does not exist". If no text
// remains, the code itself is shown, so 0xAB gives "Engine error $00AB".
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFailureText,
    testing::Values(TextCase{"the code's text alone", 0x2701, {}, "Table does not exist"},
                    TextCase{"an entry's context follows, CR LF between, none after the last",
                             0x2701,
                             {{0x2701, 0, "File: /d/NALICH.DB"}},
                             "Table does not exist\r\nFile: /d/NALICH.DB"},
                    TextCase{"an entry's own code text comes before its context",
                             0x2801,
                             {{0x2702, 0, "Index: Naim"}},
                             "Record locked by another program\r\nIndex does not exist\r\nIndex: Naim"},
                    TextCase{"an entry with a native driver code gives only its context",
                             0x2801,
                             {{0x2702, 5, "database is locked"}},
                             "Record locked by another program\r\ndatabase is locked"},
                    TextCase{"a driver failure gives no code texts, its entries' contexts only",
                             0x2EC4,
                             {{0x2701, 0, "disk I/O error"}, {0x2EC4, 10, "file is not a database"}},
                             "disk I/O error\r\nfile is not a database"},
                    TextCase{"a text already taken is left out, ignoring letter case",
                             0x2803,
                             {{0x2803, 0, "KEY VIOLATION"}, {0x2701, 0, "key violation"}},
                             "Key violation\r\nTable does not exist"},
                    TextCase{"Cyrillic letter case is ignored as well",
                             0x2F00,
                             {{0x2F00, 0, "ОШИБКА КЛЮЧА"},
                              {0x2701, 7, "ошибка ключа"},
                              {0x2701, 7, "Ёлка"},
                              {0x2701, 7, "ёЛКА"}},
                             "Ошибка ключа\r\nЁлка"},
                    TextCase{"empty texts are skipped",
                             0x2999,
                             {{0x2998, 0, ""}, {0x2997, 3, "Field: Naim"}},
                             "Field: Naim"},
                    TextCase{"no text at all", 0x2999, {{0x2998, 0, ""}}, "Engine error $2999"},
                    TextCase{"a driver failure without entries", 0x2EC4, {}, "Engine error $2EC4"},
                    TextCase{"the code in the fallback has four upper-case hexadecimal digits",
                             0xAB,
                             {},
                             "Engine error $00AB"}));

TEST(EngineInitFailureText, NamesTheCodeInFourUpperCaseHexDigits) {
  EXPECT_EQ(engineInitFailureText(0x2108),
            "An error occurred while attempting to initialize the database engine (error $2108)");
  // The literal's lower-case digits make no difference to the number; the point is that the text
  // shows them in upper case.
  EXPECT_EQ(engineInitFailureText(0x2ec4),
            "An error occurred while attempting to initialize the database engine (error $2EC4)");
  // Short codes are padded with zeros to four digits, so 0x12 becomes $0012.
  EXPECT_EQ(engineInitFailureText(0x12),
            "An error occurred while attempting to initialize the database engine (error $0012)");
}

} // namespace
