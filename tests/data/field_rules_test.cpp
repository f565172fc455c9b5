/*
 * Feeds convertFieldValue a kind, a size and a value, and compares either the converted value or
 * the exact text of the EDatabaseError. A row of kCases becomes one run of the parameterized test,
 * which takes the accepting or the refusing path by whether the row has a message. A separate test
 * holds requireFieldValue to its blank check and to the label in its message. No case opens a
 * table, so their order is free.
 */
#include "data/Exceptions.h"
#include "data/FieldRules.h"

#include <gtest/gtest.h>

namespace {

// The rules stand without a data set: what a kind and a size make of a text
// or a value, and the message when they refuse it.
struct Case {
  TFieldKind kind;
  int size;
  TValue given;
  TValue expected;     // when accepted
  const char *refusal; // the message when refused, else nullptr
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// otherwise a failing row is printed as raw bytes.
void PrintTo(const Case &c, std::ostream *os) {
  *os << fieldKindName(c.kind) << '(' << c.size << ") given ";
  std::visit(
      [os](const auto &v) {
        // std::monostate has no stream operator, so the other branch must be dropped at compile
        // time; a plain if would not compile.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
          *os << "blank";
        else
          *os << '[' << v << ']';
      },
      c.given);
}

// Sizes count characters: size 3 keeps "Мол", six bytes in UTF-8. A number outside the range is
// reported bare with the range, an unreadable text in quotes. The empty expected value of a
// refused row is not compared.
const Case kCases[] = {
    {TFieldKind::String, 3, std::string("Молоко"), std::string("Мол"), nullptr},
    {TFieldKind::FixedChar, 5, std::string(""), std::monostate{}, nullptr},
    {TFieldKind::String, 4, std::int64_t{123456}, std::string("1234"), nullptr},
    {TFieldKind::String, 10, 2.5, std::string("2.5"), nullptr},
    {TFieldKind::SmallInt, 0, std::string("-32768"), std::int64_t{-32768}, nullptr},
    {TFieldKind::SmallInt,
     0,
     std::string("32768"),
     {},
     "32768 is not a valid value for field 'Kolvo'. The allowed range is -32768 to 32767"},
    {TFieldKind::SmallInt,
     0,
     std::int64_t{-40000},
     {},
     "-40000 is not a valid value for field 'Kolvo'. The allowed range is -32768 to 32767"},
    {TFieldKind::Word, 0, std::string("$FFFF"), std::int64_t{65535}, nullptr},
    {TFieldKind::Word,
     0,
     std::string("-1"),
     {},
     "-1 is not a valid value for field 'Kolvo'. The allowed range is 0 to 65535"},
    {TFieldKind::Integer,
     0,
     std::string("много"),
     {},
     "'много' is not a valid integer value for field 'Kolvo'"},
    {TFieldKind::Integer, 0, 2.6, std::int64_t{3}, nullptr},
    {TFieldKind::Integer, 0, std::string(""), std::monostate{}, nullptr},
    {TFieldKind::AutoInc, 0, std::string("2147483647"), std::int64_t{2147483647}, nullptr},
    {TFieldKind::Float, 0, std::int64_t{7}, 7.0, nullptr},
    {TFieldKind::Currency,
     0,
     std::string("дорого"),
     {},
     "'дорого' is not a valid floating point value for field 'Kolvo'"},
};

class FieldRule : public testing::TestWithParam<Case> {};

TEST_P(FieldRule, AcceptsOrRefusesWithTheKindsMessage) {
  const Case &c = GetParam();
  const TFieldRule rule{c.kind, c.size, "Kolvo"};
  if (!c.refusal) {
    EXPECT_EQ(convertFieldValue(rule, c.given), c.expected);
    return;
  }
  try {
    convertFieldValue(rule, c.given);
    ADD_FAILURE() << "accepted";
  } catch (const EDatabaseError &e) {
    EXPECT_STREQ(e.what(), c.refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FieldRule, testing::ValuesIn(kCases));

TEST(FieldRules, ABlankValueOfARequiredFieldIsRefusedByItsLabel) {
  const TFieldRule rule{TFieldKind::String, 20, "Наименование"};
  EXPECT_NO_THROW(requireFieldValue(rule, std::string("Хлеб")));
  try {
    requireFieldValue(rule, std::monostate{});
    ADD_FAILURE() << "accepted";
  } catch (const EDatabaseError &e) {
    EXPECT_STREQ(e.what(), "Field 'Наименование' must have a value");
  }
}

} // namespace
