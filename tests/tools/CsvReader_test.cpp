/*
 * Checks CSV reading and writing on texts held in memory. The reader's cases cover line ends,
 * quotes, the byte-order mark, line numbers, delimiter detection and malformed input; the writer's
 * cover which values get quotes. Reading back what was written ties the two together, so a change
 * of the quoting rules in one must be matched in the other. Most tests go through readAll, which
 * lets a CsvError pass to the caller.
 */
#include "tools/CsvReader.h"
#include "tools/CsvWriter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Records = std::vector<std::vector<std::string>>;

// Reads to the end with one reader. If lines is given, it gets one number for each record, asked
// for right after that record was read.
Records readAll(const std::string &text, std::vector<long> *lines = nullptr, char delimiter = ',') {
  std::istringstream in(text);
  CsvReader reader(in, delimiter);
  Records records;
  std::vector<std::string> values;
  while (reader.next(values)) {
    // The same vector is handed to next() each time, so the record is copied out before the
    // following call.
    records.push_back(values);
    if (lines)
      lines->push_back(reader.line());
  }
  return records;
}

struct ReadCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char *name;
  std::string text;
  Records expected;
};

// GoogleTest finds this by the argument's type and prints the case name instead of the bytes of
// the struct.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class CsvReading : public testing::TestWithParam<ReadCase> {};

TEST_P(CsvReading, GivesTheRecords) { EXPECT_EQ(readAll(GetParam().text), GetParam().expected); }

// Some neighbouring cases mark a border. Two commas alone make three empty values, while a line
// with nothing on it makes no record. EF BB BF at the start is dropped, but EF BB 80 is text. A CR
// alone ends a record outside quotes and is kept inside them.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvReading,
    testing::Values(ReadCase{"plain", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
                    ReadCase{"crlf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
                    ReadCase{"no_final_line_end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
                    ReadCase{"empty_values", ",,\n", {{"", "", ""}}},
                    ReadCase{
                        "quoted_comma_and_quote", "\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}},
                    ReadCase{"line_breaks_inside_quotes",
                             "\"one\ntwo\",x\n\"three\r\nfour\",y\r\n",
                             {{"one\ntwo", "x"}, {"three\r\nfour", "y"}}},
                    ReadCase{"lone_cr_inside_quotes_kept", "\"a\rb\",c\n", {{"a\rb", "c"}}},
                    ReadCase{"quoted_empty", "\"\",\"\"\n", {{"", ""}}},
                    ReadCase{"byte_order_mark", "\xEF\xBB\xBFNaim,Kolvo\n", {{"Naim", "Kolvo"}}},
                    // A text that only begins like the mark keeps its bytes.
                    ReadCase{"partial_mark_is_text", "\xEF\xBB\x80x\n", {{"\xEF\xBB\x80x"}}},
                    ReadCase{"empty_lines_skipped", "\na\n\r\n\nb\n\n", {{"a"}, {"b"}}},
                    ReadCase{"cyrillic", "Молоко,\"Сыр, твёрдый\"\n", {{"Молоко", "Сыр, твёрдый"}}},
                    ReadCase{"lone_cr_ends_a_line", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
                    ReadCase{"blanks_kept", " a , b \n", {{" a ", " b "}}}, ReadCase{"empty_text", "", {}}),
    [](const auto &info) { return info.param.name; });

TEST(CsvReader, LineOfEachRecordCountsLineBreaksInsideQuotes) {
  std::vector<long> lines;
  readAll("h1,h2\n\"a\nb\",1\n\nc,2\n", &lines);
  EXPECT_EQ(lines, (std::vector<long>{1, 2, 5}));
  lines.clear();
  readAll("h\r\"a\r\nb\rc\"\rd\r", &lines);
  EXPECT_EQ(lines, (std::vector<long>{1, 2, 5}));
}

// The delimiter the first line holds most of outside quotes.
TEST(CsvReader, DetectsTheDelimiterFromTheFirstLine) {
  // Only the first line decides. "Naim,Zena" chooses the comma although the next line has a
  // semicolon, so that line splits into "Утюг;1" and "5". A semicolon inside quotes does not
  // count, and with no delimiter at all, or no text, the comma is taken.
  struct Case {
    std::string text;
    char delimiter;
    Records records;
  } cases[] = {
      {"Naim;Model;Kolvo;Zena\r\nУтюг;\"A;1\";2;100,50\r\n",
       ';',
       {{"Naim", "Model", "Kolvo", "Zena"}, {"Утюг", "A;1", "2", "100,50"}}},
      {"Naim\tZena\nУтюг\t100,50\n", '\t', {{"Naim", "Zena"}, {"Утюг", "100,50"}}},
      {"Naim,Zena\nУтюг;1,5\n", ',', {{"Naim", "Zena"}, {"Утюг;1", "5"}}},
      {"\"a;b\",c\n", ',', {{"a;b", "c"}}},
      {"\xEF\xBB\xBFNaim;Kolvo\n", ';', {{"Naim", "Kolvo"}}},
      {"Naim\n", ',', {{"Naim"}}},
      {"", ',', {}},
  };
  for (const Case &c : cases) {
    std::istringstream in(c.text);
    CsvReader reader(in, CsvReader::kDetect);
    // Asked for before the first next(), while the records below still begin with the first line:
    // detection must not use that line up.
    EXPECT_EQ(reader.delimiter(), c.delimiter) << c.text;
    Records records;
    for (std::vector<std::string> values; reader.next(values);)
      records.push_back(values);
    EXPECT_EQ(records, c.records) << c.text;
  }
}

struct BadCase {
  const char *name;
  std::string text;
  long line;
};

void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class CsvMalformed : public testing::TestWithParam<BadCase> {};

TEST_P(CsvMalformed, FailsNamingTheLine) {
  try {
    readAll(GetParam().text);
    // Reached only when no exception came; without it a reader that accepts the text would pass.
    FAIL() << "no failure";
  } catch (const CsvError &e) {
    EXPECT_EQ(e.line(), GetParam().line) << e.what();
    // rfind with position 0 looks only at the start, so the message must begin with the line
    // number.
    EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(GetParam().line) + ": ", 0), 0u)
        << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvMalformed,
                         testing::Values(BadCase{"unclosed_quote", "a\n\"open,b\nc\n", 2},
                                         BadCase{"text_after_closing_quote", "a\nb\n\"x\"y,z\n", 3},
                                         BadCase{"quote_inside_unquoted", "a\nab\"c\n", 2}),
                         [](const auto &info) { return info.param.name; });

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndEndsRecordsWithCrlf) {
  std::ostringstream out;
  CsvWriter writer(out);
  writer.write({"plain", "a,b", "say \"hi\"", "two\nlines", ""});
  // A record of one empty value is written as two quotes. A bare line end would be an empty line,
  // which the reader skips, and the record would be lost.
  writer.write({""});
  writer.write({"lone\rreturn"}); // a reader takes a lone CR for a line end
  EXPECT_EQ(out.str(), "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\r\n\"\"\r\n\"lone\rreturn\"\r\n");
}

TEST(CsvWriter, WhatItWritesReadsBackTheSame) {
  // The hard records are here on purpose: two empty values, one empty value, and values that are
  // nothing but a quote, a comma or a line break.
  Records records{
      {"Naim", "Model"}, {"Сыр, \"Российский\"", "кг\nвесовой"}, {"", ""}, {""}, {"\"", ",", "\r\n"}};
  std::ostringstream out;
  CsvWriter writer(out);
  for (const auto &r : records)
    writer.write(r);
  EXPECT_EQ(readAll(out.str()), records);
}

TEST(CsvWriter, WithAnotherDelimiterQuotesThatOne) {
  std::ostringstream out;
  CsvWriter writer(out, ';');
  // With the semicolon as delimiter a comma is plain text, so "a,b" and "1,5" stay bare and only
  // "c;d" gets quotes.
  writer.write({"a,b", "c;d", "1,5"});
  EXPECT_EQ(out.str(), "a,b;\"c;d\";1,5\r\n");
  EXPECT_EQ(readAll(out.str(), nullptr, ';'), (Records{{"a,b", "c;d", "1,5"}}));
}

} // namespace
