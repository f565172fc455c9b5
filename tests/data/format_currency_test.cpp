/*
 * Checks how currency amounts are written, from three sides: against strfmon under real locales,
 * against fixed patterns with made-up settings, and through the shared FormatSettings().
 * TFormatSettings::fromLocale turns the current locale into plain data, and formatCurrency works
 * from that data. The locale is set through a scope object, so a test must take its settings while
 * that object lives.
 */
#include "data/FormatSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <monetary.h>

namespace {

// Sets the whole process locale for one test and puts "C" back afterwards.
class LocaleScope {
public:
  // setlocale returns null for a locale it cannot set and leaves the current one as it was, so
  // callers test ok() and skip.
  explicit LocaleScope(const char *name) : ok_(std::setlocale(LC_ALL, name) != nullptr) {}
  // Runs on the return inside GTEST_SKIP as well.
  ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
  bool ok() const { return ok_; }

private:
  bool ok_;
};

// strfmon returns -1 when the text does not fit; the replacement text then makes the comparison
// fail visibly.
std::string strfmonText(double amount) {
  char buffer[256];
  const ssize_t n = strfmon(buffer, sizeof buffer, "%n", amount);
  return n < 0 ? "(strfmon failed)" : std::string(buffer, n);
}

class CurrencyLikeTheCLibrary : public testing::TestWithParam<const char *> {};

TEST_P(CurrencyLikeTheCLibrary, MatchesStrfmon) {
  LocaleScope locale(GetParam());
  if (!locale.ok())
    GTEST_SKIP() << "locale " << GetParam() << " is not installed";
  // strfmon reads the locale at the call, so the scope object has to outlive the loop too.
  const TFormatSettings settings = TFormatSettings::fromLocale();
  // The amounts stop at 15 significant digits, since formatCurrency writes zeros beyond them where
  // strfmon goes on with digits.
  const double amounts[] = {
      0,
      7,
      100,
      -100,
      0.5,
      -0.5,
      1000,
      1234.5,
      -1234.5,
      1e6,
      -1e6,
      123456.789,
      -999.99, // plain
      0.005,
      0.015,
      2.675,
      -0.004,
      12.345,
      999.995, // rounding to the currency decimals
      1e14,
      -1e14,
      999999999999.99,
      -123456789012.34,
      9999999999999.99, // large, up to 15 digits
  };
  for (double amount : amounts)
    EXPECT_EQ(settings.formatCurrency(amount), strfmonText(amount)) << amount;
}

INSTANTIATE_TEST_SUITE_P(Locales, CurrencyLikeTheCLibrary,
                         testing::Values("ru_RU.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "C"));

TEST(CurrencyInRussian, UsesANarrowNoBreakSpaceBetweenThousands) {
  LocaleScope locale("ru_RU.UTF-8");
  if (!locale.ok())
    GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  const TFormatSettings settings = TFormatSettings::fromLocale();
  EXPECT_EQ(settings.formatCurrency(1234.5), "1\u202F234,50 ₽");
  EXPECT_EQ(settings.formatCurrency(-1234.5), "-1\u202F234,50 ₽");
  EXPECT_EQ(settings.currencyString, "₽");
  EXPECT_EQ(settings.decimalSeparator, ",");
  EXPECT_EQ(settings.currencyDecimals, 2);
  // Number, blank, symbol; the negative pattern 8 is the same with a leading minus. The arrays in
  // CurrencyPatterns spell the numbers out.
  EXPECT_EQ(settings.currencyFormat, 3);
  EXPECT_EQ(settings.negCurrFormat, 8);
}

TEST(CurrencyInEnglish, PutsTheSymbolFirst) {
  LocaleScope locale("en_US.UTF-8");
  if (!locale.ok())
    GTEST_SKIP() << "locale en_US.UTF-8 is not installed";
  const TFormatSettings settings = TFormatSettings::fromLocale();
  EXPECT_EQ(settings.currencyFormat, 0);
  EXPECT_EQ(settings.negCurrFormat, 1);
  EXPECT_EQ(settings.formatCurrency(-1234.5), "-$1,234.50");
}

TEST(PosixFormats, HaveTwoDecimalsAPointAndNoSymbol) {
  LocaleScope locale("C");
  const TFormatSettings settings = TFormatSettings::fromLocale();
  // The C locale gives no currency decimals and no monetary separator, so the 2 and the point have
  // to be supplied by fromLocale.
  EXPECT_EQ(settings.currencyDecimals, 2);
  EXPECT_EQ(settings.decimalSeparator, ".");
  EXPECT_EQ(settings.currencyString, "");
  EXPECT_EQ(settings.thousandSeparator, "");
  EXPECT_EQ(settings.formatCurrency(1234.5), "1234.50");
  EXPECT_EQ(settings.formatCurrency(-1234.5), "-1234.50");
}

// Distinct thousands and decimal separators make a swap visible, and no locale is involved.
TFormatSettings synthetic() {
  TFormatSettings s;
  s.currencyString = "¤";
  s.currencyDecimals = 2;
  s.currencyThousandSeparator = ".";
  s.currencyDecimalSeparator = ",";
  return s;
}

// The index in the arrays is the pattern number, 0 to 3 and 0 to 15. The settings object is
// reused, so a pass changes nothing but the pattern.
TEST(CurrencyPatterns, PlaceTheSymbolTheBlankAndTheSign) {
  const char *const positive[] = {"¤1.234,50", "1.234,50¤", "¤ 1.234,50", "1.234,50 ¤"};
  const char *const negative[] = {"(¤1.234,50)", "-¤1.234,50",  "¤-1.234,50",   "¤1.234,50-",
                                  "(1.234,50¤)", "-1.234,50¤",  "1.234,50-¤",   "1.234,50¤-",
                                  "-1.234,50 ¤", "-¤ 1.234,50", "1.234,50 ¤-",  "¤ 1.234,50-",
                                  "¤ -1.234,50", "1.234,50- ¤", "(¤ 1.234,50)", "(1.234,50 ¤)"};
  TFormatSettings s = synthetic();
  for (int pattern = 0; pattern < 4; ++pattern) {
    s.currencyFormat = pattern;
    EXPECT_EQ(s.formatCurrency(1234.5), positive[pattern]) << "positive pattern " << pattern;
  }
  for (int pattern = 0; pattern < 16; ++pattern) {
    s.negCurrFormat = pattern;
    EXPECT_EQ(s.formatCurrency(-1234.5), negative[pattern]) << "negative pattern " << pattern;
  }
}

// A locale's conventions choose the pattern: the amount must come out as
// they describe it (the sign before or after the whole, or next to the symbol).
TEST(CurrencyPatterns, FollowTheLocalesPlacesOfSymbolBlankAndSign) {
  struct Case {
    // The values follow lconv: sign 0 means parentheses, 1 before the whole, 2 after it, 3 right
    // before the symbol, 4 right after it. So {0, 1, 3} is symbol last, with a blank, minus on the
    // symbol's near side: "1.234,50- ¤", pattern 13.
    char precedes, space, sign;
    const char *expected;
  } cases[] = {
      {1, 0, 0, "(¤1.234,50)"},       {1, 1, 0, "(¤ 1.234,50)"},
      {0, 0, 0, "(1.234,50¤)"},       {0, 1, 0, "(1.234,50 ¤)"},
      {1, 0, 1, "-¤1.234,50"},        {1, 1, 1, "-¤ 1.234,50"},
      {0, 0, 1, "-1.234,50¤"},        {0, 1, 1, "-1.234,50 ¤"},
      {1, 0, 2, "¤1.234,50-"},        {1, 1, 2, "¤ 1.234,50-"},
      {0, 0, 2, "1.234,50¤-"},        {0, 1, 2, "1.234,50 ¤-"},
      {1, 0, 3, "-¤1.234,50"},        {1, 1, 3, "-¤ 1.234,50"},
      {0, 0, 3, "1.234,50-¤"},        {0, 1, 3, "1.234,50- ¤"},
      {1, 0, 4, "¤-1.234,50"},        {1, 1, 4, "¤ -1.234,50"},
      {0, 0, 4, "1.234,50¤-"},        {0, 1, 4, "1.234,50 ¤-"},
      {1, 0, CHAR_MAX, "-¤1.234,50"}, // not given: the sign before the whole
  };
  TFormatSettings s = synthetic();
  for (const Case &c : cases) {
    s.negCurrFormat = negativeCurrencyPattern(c.precedes, c.space, c.sign);
    // The casts print the conventions as numbers; as chars they would be control characters.
    EXPECT_EQ(s.formatCurrency(-1234.5), c.expected)
        << "symbol first " << int(c.precedes) << ", blank " << int(c.space) << ", sign " << int(c.sign);
  }
  // The first index is whether the symbol precedes, the second whether a blank separates.
  const char *const positive[2][2] = {{"1.234,50¤", "1.234,50 ¤"}, {"¤1.234,50", "¤ 1.234,50"}};
  for (char precedes : {0, 1})
    for (char space : {0, 1}) {
      s.currencyFormat = positiveCurrencyPattern(precedes, space);
      EXPECT_EQ(s.formatCurrency(1234.5), positive[int(precedes)][int(space)]);
    }
}

// Negative zero gets no sign, and with 0 decimals the decimal separator goes too: 1234.4 is
// "¤1.234", where the point groups thousands. The currency format is left at its default, which
// puts the symbol first.
TEST(CurrencyDigits, AreRoundedToTheDecimalsAndKeepAtMost15Significant) {
  TFormatSettings s = synthetic();
  struct Case {
    int decimals;
    double amount;
    const char *expected;
  } cases[] = {
      {2, 0, "¤0,00"},
      {2, 999, "¤999,00"},
      {2, 1000, "¤1.000,00"},
      {0, 1234.4, "¤1.234"},
      {3, 1.5, "¤1,500"},
      {2, 123456789012345678.0, "¤123.456.789.012.346.000,00"}, // digits beyond the 15th are zeros
      {2, -0.0, "¤0,00"},
  };
  for (const Case &c : cases) {
    s.currencyDecimals = c.decimals;
    EXPECT_EQ(s.formatCurrency(c.amount), c.expected) << c.amount;
  }
}

TEST(FormatsInForce, AreReadAgainOnRequest) {
  {
    LocaleScope locale("de_DE.UTF-8");
    if (!locale.ok())
      GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    readFormatSettings();
    EXPECT_EQ(FormatSettings().decimalSeparator, ",");
    EXPECT_EQ(FormatSettings().currencyString, "€");
    EXPECT_EQ(FormatSettings().dateSeparator, ".");
  }
  // The scope has ended and the locale is "C" again, but FormatSettings() keeps the German values
  // until this call.
  readFormatSettings();
  EXPECT_EQ(FormatSettings().decimalSeparator, ".");
  EXPECT_EQ(FormatSettings().currencyString, "");
}

} // namespace
