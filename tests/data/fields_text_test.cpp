/*
 * Checks the conversions between text and number against tables of inputs: two readers that return
 * an empty optional for a text they refuse, and two formatters. The floating point functions get
 * the decimal separator as an argument, so their results must not depend on the process locale.
 * The last test joins both directions and demands that formatted extremes can be read again.
 */
#include "data/FieldText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// Leading spaces pass, trailing ones and tabs do not, and a sign goes with decimal digits but not
// with a hexadecimal prefix. The range is that of 32 bits signed: "$80000000" is refused instead
// of wrapping round to -2147483648.
TEST(IntegerText, IsReadByTheWholeNumberRules) {
  struct Case {
    const char *text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"12", 12},
      {"  12", 12},
      {"+7", 7},
      {"-32768", -32768},
      {"007", 7},
      {"2147483647", 2147483647LL},
      {"-2147483648", -2147483648LL},
      {"$1F", 31},
      {"$1f", 31},
      {"x10", 16},
      {"X10", 16},
      {"0x7fffffff", 2147483647LL},
      {"0XaB", 171},
      {"  $FF", 255},
      {"12 ", std::nullopt},
      {"1,5", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"-$1F", std::nullopt},
      {"+0x1", std::nullopt},
      {"$1G", std::nullopt},
      {"1F", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"9999999999", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"\t12", std::nullopt},
      {"１２", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseIntegerText(c.text), c.expected) << '"' << c.text << '"';
}

// Unlike whole numbers, these may have spaces at both ends. Too small a number becomes 0 (1e-400),
// too large a one is refused (1e400), and so are the words and hexadecimal forms that strtod would
// take.
TEST(FloatText, IsReadWithTheRegionalDecimalSeparator) {
  struct Case {
    const char *text;
    const char *separator;
    std::optional<double> expected;
  } cases[] = {
      {"1234,50", ",", 1234.5},
      {"1,5E3", ",", 1500},
      {"1,5e-3", ",", 0.0015},
      {"  -7  ", ",", -7},
      {"+0,25", ",", 0.25},
      {",5", ",", 0.5},
      {"5,", ",", 5},
      {"1E+2", ",", 100},
      {"1.5", ".", 1.5},
      {"1e-400", ".", 0},
      {"1 234,50", ",", std::nullopt},
      {"1.234,50", ",", std::nullopt},
      {"1.5", ",", std::nullopt},
      {"1,5", ".", std::nullopt},
      {"1,2,3", ",", std::nullopt},
      {"12 ₽", ",", std::nullopt},
      {"$12", ",", std::nullopt},
      {",", ",", std::nullopt},
      {"E5", ",", std::nullopt},
      {"1E", ",", std::nullopt},
      {"1E+", ",", std::nullopt},
      {"--1", ",", std::nullopt},
      {"1e400", ",", std::nullopt},
      {"-1e400", ",", std::nullopt},
      {"inf", ".", std::nullopt},
      {"nan", ".", std::nullopt},
      {"0x10", ".", std::nullopt},
      {"", ",", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseFloatText(c.text, c.separator), c.expected) << '"' << c.text << '"';
}

TEST(FloatText, ReadingIgnoresTheProcessLocale) {
  // The C library's own readers follow LC_NUMERIC; ours must not.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  // Under the German locale strtod would stop at the point and give 1.
  EXPECT_EQ(parseFloatText("1.5", "."), 1.5);
  EXPECT_EQ(formatGeneralFloat(1.5, "."), "1.5");
  EXPECT_EQ(formatFixedFloat(1.5, 2, "."), "1.50");
  std::setlocale(LC_NUMERIC, "C");
}

// Rounding to 15 digits hides binary noise: 0.1 + 0.2 is 0.30000000000000004 and shows "0,3". The
// form is chosen by the rounded number, so 999999999999999.9 becomes 10^15 and is written "1E15".
TEST(GeneralFloatText, IsTheShortestFormWithUpTo15Digits) {
  struct Case {
    double value;
    const char *expected;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {1234.5, "1234,5"},
      {0.1, "0,1"},
      {0.1 + 0.2, "0,3"},
      {1.0 / 3, "0,333333333333333"},
      {2.0 / 3, "0,666666666666667"},
      {123456789012345, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1,5E20"},
      {0.00001, "0,00001"},
      {0.0000015, "1,5E-6"},
      {-2.5e-7, "-2,5E-7"},
      {32768, "32768"},
      {-2147483648.0, "-2147483648"},
      {999999999999999.9, "1E15"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(formatGeneralFloat(c.value, ","), c.expected) << c.value;
}

// Digits past the 15th significant one become zeros, decimals included: 1234567890123.456 has 13
// whole digits, which leaves room for the decimals 46, and the other two of the four are filled
// with 00.
TEST(FixedFloatText, HasTheDecimalsAndAtMost15SignificantDigits) {
  struct Case {
    double value;
    int decimals;
    const char *expected;
  } cases[] = {
      {1234.5, 2, "1234,50"},
      {7, 2, "7,00"},
      {-7, 2, "-7,00"},
      {0, 2, "0,00"},
      {0.005, 2, "0,01"},
      {2.675, 2, "2,67"}, // the stored binary value is just below 2.675
      {1234.6, 0, "1235"},
      {1.25, 3, "1,250"},
      {9999999999999.99, 2, "9999999999999,99"},
      {123456789012345678.0, 2, "123456789012346000,00"},
      {1e20, 2, "100000000000000000000,00"},
      {1234567890123.456, 4, "1234567890123,4600"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(formatFixedFloat(c.value, c.decimals, ","), c.expected) << c.value;
}

} // namespace

// The largest values rounded to 15 digits would pass the largest number
// there is; what is shown must read back.
TEST(FloatText, TheLargestValuesShowATextThatReadsBack) {
  for (double value : {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0)}) {
    for (const std::string &shown : {formatGeneralFloat(value, "."), formatFixedFloat(value, 2, ".")}) {
      const auto back = parseFloatText(shown, ".");
      ASSERT_TRUE(back) << shown;
      EXPECT_TRUE(std::isfinite(*back)) << shown;
      // The 15-digit text is off by about 3e-15 of the value, within the tolerance.
      EXPECT_NEAR(*back / value, 1.0, 1e-14) << shown;
    }
  }
  // Rounded to nearest, 1.7976931348623157E308 would end in 232 and exceed DBL_MAX, which the
  // reader refuses; the last digits therefore stay 231.
  EXPECT_EQ(formatGeneralFloat(DBL_MAX, "."), "1.79769313486231E308");
}
