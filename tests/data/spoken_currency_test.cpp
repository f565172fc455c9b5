/*
 * Checks the text a voice gets for an amount: roubles with two or no decimals are spelled with the
 * noun form the number takes, and other settings give the display text without its thousands
 * separator. The first two tests fill in the settings by hand; the last takes them from the system
 * locale.
 */
#include "data/FormatSettings.h"
#include "data/SpokenCurrency.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {
TFormatSettings roubleFormats(int decimals = 2) {
  TFormatSettings s;
  s.currencyString = "₽";
  s.currencyCode = "RUB";
  s.currencyDecimals = decimals;
  s.currencyThousandSeparator = "\u202F";
  s.currencyDecimalSeparator = ",";
  s.currencyFormat = 3;
  s.negCurrFormat = 8;
  return s;
}
} // namespace

TEST(SpokenCurrency, RoublesInWordsWithTheFormTheNumberAsks) {
  // The last digit alone does not decide: 21 takes "рубль" but 11 and 111 take "рублей", as 34
  // takes "рубля" but 12 does not.
  const struct {
    double amount;
    const char *spoken;
  } cases[] = {
      {5990, "5990 рублей"},
      {9990, "9990 рублей"},
      {1, "1 рубль"},
      {21, "21 рубль"},
      {11, "11 рублей"},
      {111, "111 рублей"},
      {2, "2 рубля"},
      {34, "34 рубля"},
      {12, "12 рублей"},
      {0, "0 рублей"},
      {12.25, "12 рублей 25 копеек"},
      {21.5, "21 рубль 50 копеек"},
      {0.01, "0 рублей 1 копейка"},
      {3.02, "3 рубля 2 копейки"},
      {32499.9, "32499 рублей 90 копеек"},
      {1234567.894, "1234567 рублей 89 копеек"}, // rounded as shown
      {-12.25, "минус 12 рублей 25 копеек"},
      {-0.001, "0 рублей"}, // shown as nothing to pay: no sign
  };
  for (const auto &c : cases)
    EXPECT_EQ(spokenCurrency(c.amount, roubleFormats()), c.spoken) << c.amount;
  // With no decimals the fraction is dropped from the speech, not named as 25 kopecks.
  EXPECT_EQ(spokenCurrency(12.25, roubleFormats(0)), "12 рублей");
}

// Other currencies keep their display text, without the grouping a voice reads as two numbers.
TEST(SpokenCurrency, OtherCurrenciesAsShownWithoutThousandsSeparators) {
  TFormatSettings dollars;
  dollars.currencyString = "$";
  dollars.currencyCode = "USD";
  dollars.currencyThousandSeparator = ",";
  dollars.currencyFormat = 0;
  dollars.negCurrFormat = 1;
  EXPECT_EQ(spokenCurrency(5990, dollars), "$5990.00");
  // The grouping comma goes, while the sign and the decimal point stay.
  EXPECT_EQ(spokenCurrency(-1234.5, dollars), "-$1234.50");
  TFormatSettings odd = roubleFormats(3); // roubles with three decimals: no kopecks to name
  EXPECT_EQ(spokenCurrency(1234.5, odd), "1234,500 ₽");
}

TEST(SpokenCurrency, TheRussianLocaleNamesTheRouble) {
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
    GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  const TFormatSettings formats = TFormatSettings::fromLocale();
  // The locale is process-wide, so it is put back before the expectations, which then rest on
  // formats alone.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(formats.currencyCode, "RUB");
  EXPECT_EQ(formats.formatCurrency(5990), "5\u202F990,00 ₽");
  EXPECT_EQ(spokenCurrency(5990, formats), "5990 рублей");
}
