/*
 * Searches one small stock table through a cursor on the Naim index and checks which record it
 * lands on. The fixture's helper turns a search into the Kolvo of the record found, so the tests
 * read as searches with expected numbers.
 */
#include "tests/engine/support/EngineFixture.h"

#include <clocale>

// Locating by a column's text: exactly, or by a prefix with letter case
// ignored, Cyrillic included, whatever the process locale.
class Locate : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // In the C locale the C library's case functions leave Cyrillic letters alone, so the engine
    // can't lean on them to match мол with МОЛОКО 2.
    std::setlocale(LC_ALL, "C");
    db.createStock();
    // Kolvo differs in every row, so it tells which record a search found.
    db.addStock({"('молоко', 'm1', 1, 1)", "('МОЛОКО 2', 'm2', 2, 1)", "('Молочник', 'm3', 3, 1)",
                 "('мясо', 'Говядина', 4, 1)", "('Ёжики', 'e1', 5, 1)", "('ёлка', 'e2', 6, 1)",
                 "('Milk', 'ascii', 7, 1)", "('мОлОко', 'm4', 8, 1)", "(NULL, 'blank', 9, 1)"});
    stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  }

  // The Kolvo of the record found, or "none".
  std::string locate(int column, const char *text, dbe_locate_mode mode) {
    int found = 0;
    EXPECT_EQ(api.cursor_locate(stock, column, text, mode, &found), DBE_OK);
    return found ? value(stock, 2) : "none";
  }
  dbe_cursor *stock = nullptr;
};

// The search for молоко gives 2, not 1: with case ignored МОЛОКО 2 begins with it too, and its
// capitals sort earlier.
TEST_F(Locate, PrefixIgnoresCaseAndFindsTheFirstInIndexOrder) {
  // In index order (by code point): Milk, Ёжики, МОЛОКО 2, Молочник, мОлОко, ёлка, молоко, мясо.
  struct Case {
    const char *prefix;
    const char *kolvo;
  } cases[] = {{"мол", "2"},  {"МОЛОЧ", "3"},      {"молоко", "2"},  {"мОлОкО ", "2"}, {"моло", "2"},
               {"Мя", "4"},   {"ё", "5"},          {"Ёл", "6"},      {"MILK", "7"},    {"m", "7"},
               {"ж", "none"}, {"молоток", "none"}, {"мясо!", "none"}};
  for (const auto &c : cases)
    EXPECT_EQ(locate(0, c.prefix, DBE_LOCATE_PREFIX_NOCASE), c.kolvo) << c.prefix;
}

TEST_F(Locate, ExactCountsCase) {
  EXPECT_EQ(locate(0, "молоко", DBE_LOCATE_EXACT), "1");
  EXPECT_EQ(locate(0, "мОлОко", DBE_LOCATE_EXACT), "8");
  EXPECT_EQ(locate(0, "Молоко", DBE_LOCATE_EXACT), "none");
  EXPECT_EQ(locate(0, "мол", DBE_LOCATE_EXACT), "none");
}

TEST_F(Locate, ColumnsOutsideTheIndexAreSearchedInOrderToo) {
  EXPECT_EQ(locate(1, "ГОВ", DBE_LOCATE_PREFIX_NOCASE), "4");
  EXPECT_EQ(locate(1, "E", DBE_LOCATE_PREFIX_NOCASE), "5") << "Ёжики comes before ёлка";
  EXPECT_EQ(locate(1, "m4", DBE_LOCATE_EXACT), "8");
  // Kolvo is given as a number but searched by its text.
  EXPECT_EQ(locate(2, "6", DBE_LOCATE_EXACT), "6");
}

TEST_F(Locate, NoMatchKeepsThePosition) {
  // Three steps from the first record is number 4, where both failed searches must leave the
  // cursor.
  int64_t moved = 0;
  ASSERT_EQ(api.cursor_first(stock, nullptr), DBE_OK);
  ASSERT_EQ(api.cursor_move(stock, 3, &moved), DBE_OK);
  std::string before = current(stock);
  EXPECT_EQ(locate(0, "Сыр", DBE_LOCATE_PREFIX_NOCASE), "none");
  EXPECT_EQ(locate(0, "Сыр", DBE_LOCATE_EXACT), "none");
  EXPECT_EQ(current(stock), before);
  EXPECT_EQ(number(stock), 4);
}
