// What the admin command tells a person of its work on standard error: one
// line drawn again in place on a terminal, only the closing summary through
// a pipe, nothing but what went wrong with --quiet.
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/tools/support/DbengineOnTerminal.h"
#include "tests/tools/support/DbengineRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

namespace {

long countOf(const std::string &text, char ch) { return std::count(text.begin(), text.end(), ch); }

// The records come from standard input as slowly as a program writing them,
// until the line has been drawn twice: it shows once the import has run for
// about a second.
TEST(CommandProgress, ATerminalSeesOneLineDrawnAgainInPlaceThenTheSummaryInItsPlace) {
  TestDatabase db;
  db.createStock();
  DbengineOnTerminal import({"import", "FIRMA", "NALICH.DB", "-"});
  import.write("Naim,Kolvo\n");
  int records = 0;
  while (countOf(import.shown(50), '\r') < 2 && records < 2000) {
    import.write("Товар " + std::to_string(records) + "," + std::to_string(records % 100) + "\n");
    ++records;
  }
  ASSERT_EQ(import.finish(), 0) << import.shown(0);
  const std::string shown = import.shown(0);

  // Each drawing begins at the start of the row and clears what an earlier, longer one left;
  // the summary follows the line erased, and is the only line end.
  const std::string erased = "\r\033[K";
  ASSERT_NE(shown.rfind(erased), std::string::npos) << shown;
  const std::string drawings = shown.substr(0, shown.rfind(erased));
  EXPECT_EQ(withoutDurations(shown.substr(shown.rfind(erased) + erased.size())),
            std::to_string(records) + " records imported into NALICH.DB\n");
  EXPECT_EQ(countOf(shown, '\n'), 1) << shown;
  const std::string drawing =
      "\rimporting standard input into NALICH\\.DB: [0-9,]+ records?(, [0-9,]+ records/s)?\033\\[K";
  EXPECT_GE(countOf(drawings, '\r'), 2) << drawings;
  EXPECT_TRUE(std::regex_match(drawings, std::regex("(" + drawing + ")+"))) << drawings;
}

// Through pipes the commands end with their summary alone; an export to
// standard output, a filter there, is silent; --quiet is silent but for failures.
TEST(CommandProgress, PipesGetTheSummaryAloneAndQuietNothingButFailures) {
  TestDatabase db;
  db.createStock();
  db.addStock({"('Утюг', 'белый', 3, 2990.5)", "('Чайник', NULL, 12, 1499)"});
  TempDir elsewhere;
  const std::string csv = (elsewhere / "stock.csv").string(), back = (elsewhere / "back").string();
  struct Case {
    std::vector<std::string> args;
    const char *summary; // through a pipe, the duration taken out
  } cases[] = {
      {{"export", "FIRMA", "NALICH.DB", csv}, "2 records exported from NALICH.DB to "},
      {{"export", "FIRMA", "NALICH.DB"}, ""},
      {{"import", "FIRMA", "NALICH.DB", csv}, "2 records imported into NALICH.DB\n"},
      {{"backup", "FIRMA", back}, "1 table copied from FIRMA to "},
      {{"restore", back, "FIRMA"}, "1 table copied from "},
      {{"copy", "FIRMA", back, "--replace"}, "1 table (6 records) copied from FIRMA to "},
      {{"check", "FIRMA"}, "1 table of FIRMA checked, all sound\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto told = runDbengine(c.args);
    ASSERT_EQ(told.status, 0) << told.err;
    EXPECT_EQ(countOf(told.err, '\n'), *c.summary ? 1 : 0) << told.err;
    EXPECT_EQ(withoutDurations(told.err).rfind(c.summary, 0), 0u) << told.err;

    std::vector<std::string> quiet = c.args;
    quiet.insert(quiet.begin() + (&c - cases) % 2, "--quiet"); // before the command, or after it
    auto silent = runDbengine(quiet);
    ASSERT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(silent.err, "");
    if (c.args[0] != "export") {
      EXPECT_EQ(silent.out, "") << "what was copied or checked is not listed either";
    }
  }
  auto failed = runDbengine({"import", "--quiet", "FIRMA", "NALICH.DB", (elsewhere / "none.csv").string()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err.rfind("dbengine: cannot read ", 0), 0u) << failed.err;
}

} // namespace
