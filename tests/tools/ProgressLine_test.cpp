// The progress line of the admin command, drawn into a string on a clock
// the test moves: when it shows, how it is drawn in place, and its figures.
#include "tools/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Unit = ProgressLine::Unit;

struct FakeClock {
  double now = 100; // any moment: only differences count
  ProgressLine::Clock clock() {
    return [this] { return now; };
  }
};

TEST(ProgressLine, ShowsAfterTheQuietSecondRedrawnInPlaceAtMostFiveTimesASecond) {
  FakeClock time;
  std::ostringstream err;
  ProgressLine line(err, ProgressLine::Mode::Updating, 0, time.clock());
  line.begin("copying NALICH", 1000, Unit::Records);
  time.now += 0.9;
  line.update(100);
  EXPECT_EQ(err.str(), "") << "a quick command stays quiet";

  time.now += 0.1;
  line.update(400);
  const std::string first = "\rcopying NALICH: 400 of 1,000 records, 40%, 400 records/s, 1.5 s left\033[K";
  EXPECT_EQ(err.str(), first);
  time.now += 0.1;
  line.update(450);
  EXPECT_EQ(err.str(), first) << "drawn again too soon";
  time.now += 0.2;
  line.update(500);
  EXPECT_EQ(err.str(),
            first + "\rcopying NALICH: 500 of 1,000 records, 50%, 385 records/s, 1.3 s left\033[K");

  // A stage begun past the quiet second shows at once, its rate its own.
  err.str("");
  line.begin("copying NAIM", 10, Unit::Records);
  EXPECT_EQ(err.str(), "\rcopying NAIM: 0 of 10 records, 0%\033[K");

  err.str("");
  time.now += 0.7;
  line.finish("2 tables copied");
  EXPECT_EQ(err.str(), "\r\033[K2 tables copied, 2.0 s\n") << "the line erased, then the summary";
}

TEST(ProgressLine, PipesGetOnlyTheSummaryAndQuietOnlyNotes) {
  for (const auto mode : {ProgressLine::Mode::Summary, ProgressLine::Mode::Quiet}) {
    FakeClock time;
    std::ostringstream err, out;
    ProgressLine line(err, mode, 0, time.clock());
    line.begin("importing a.csv into T", 5000, Unit::Bytes);
    for (int i = 1; i <= 50; ++i) {
      time.now += 0.1;
      line.update(i * 100);
    }
    line.report(out, "copied T");
    line.report(out, "T: damaged", true);
    line.note("dbengine: a warning");
    line.finish("50 records imported into T");
    const bool quiet = mode == ProgressLine::Mode::Quiet;
    EXPECT_EQ(out.str(), quiet ? "T: damaged\n" : "copied T\nT: damaged\n");
    EXPECT_EQ(err.str(),
              quiet ? "dbengine: a warning\n" : "dbengine: a warning\n50 records imported into T, 5.0 s\n");
  }
}

// A line of output or a note on the same terminal never shares its row with the progress line.
TEST(ProgressLine, OtherLinesEraseItFirstAndItComesBackAtTheNextUpdate) {
  FakeClock time;
  std::ostringstream terminal;
  ProgressLine line(terminal, ProgressLine::Mode::Updating, 0, time.clock());
  line.begin("checking FIRMA", 2, Unit::Tables);
  time.now += 1.5;
  line.update(1);
  line.report(terminal, "NAIM.db: ok");
  line.update(1);
  EXPECT_EQ(terminal.str(), "\rchecking FIRMA: 1 of 2 tables, 50%, 1.5 s left\033[K\r\033[KNAIM.db: ok\n"
                            "\rchecking FIRMA: 1 of 2 tables, 50%, 1.5 s left\033[K");

  // Kept still (the output goes to this terminal), it draws nothing more.
  terminal.str("");
  line.keepStill();
  time.now += 1;
  line.update(2);
  EXPECT_EQ(terminal.str(), "");
}

TEST(ProgressLine, IsCutToTheTerminalsWidthByCharacters) {
  FakeClock time;
  std::ostringstream err;
  ProgressLine line(err, ProgressLine::Mode::Updating, 20, time.clock());
  time.now += 2;
  line.begin("копирую НАЛИЧИЕ", 10, Unit::Records);
  EXPECT_EQ(err.str(), "\rкопирую НАЛИЧИЕ: 0 \033[K") << "19 characters: the cursor stays on the row";
}

TEST(ProgressFigures, RatePercentAndTimeLeft) {
  struct Case {
    std::int64_t done;
    std::optional<std::int64_t> total;
    double seconds;
    std::optional<int> percent;
    double rate;
    std::optional<double> left;
  } cases[] = {
      {250, 1000, 2.0, 25, 125, 6.0},
      {0, 1000, 2.0, 0, 0, std::nullopt},                          // no rate yet: no time left
      {10, 1000, 0.0, 1, 0, std::nullopt},                         // no time passed
      {999, 1000, 1.0, 99, 999, 1.0 / 999},                        // not 100 % until all is done
      {1200, 1000, 2.0, 100, 600, 0.0},                            // more than was counted: done
      {0, 0, 1.0, 100, 0, 0.0},                                    // an empty table is done at once
      {5000, std::nullopt, 2.0, std::nullopt, 2500, std::nullopt}, // standard input: no total
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << " of " << c.total.value_or(-1) << " in " << c.seconds);
    const ProgressFigures figures = progressFigures(c.done, c.total, c.seconds);
    EXPECT_EQ(figures.percent, c.percent);
    EXPECT_DOUBLE_EQ(figures.rate, c.rate);
    ASSERT_EQ(figures.secondsLeft.has_value(), c.left.has_value());
    if (c.left) {
      EXPECT_DOUBLE_EQ(*figures.secondsLeft, *c.left);
    }
  }
}

TEST(ProgressFigures, TextsOfEachUnitAndDuration) {
  EXPECT_EQ(progressText("importing a.csv into T", 12'345'678, 45'600'000, Unit::Bytes, 10),
            "importing a.csv into T: 12.3 MB of 45.6 MB, 27%, 1.2 MB/s, 27 s left");
  EXPECT_EQ(progressText("importing standard input into T", 1'234'567, std::nullopt, Unit::Records, 100),
            "importing standard input into T: 1,234,567 records, 12,346 records/s");
  EXPECT_EQ(progressText("backing up FIRMA", 1, 3, Unit::Tables, 30),
            "backing up FIRMA: 1 of 3 tables, 33%, 1 min 00 s left");
  EXPECT_EQ(progressText("exporting T", 1, 1, Unit::Records, 0.5),
            "exporting T: 1 of 1 record, 100%, 2 records/s, 0.0 s left");
  EXPECT_EQ(countText(999, Unit::Bytes), "999 B");
  EXPECT_EQ(countText(1000, Unit::Bytes), "1.0 kB");
  EXPECT_EQ(countText(1, Unit::Tables), "1 table");

  const std::pair<double, const char *> durations[] = {
      {0, "0.0 s"},         {0.04, "0.0 s"},         {9.94, "9.9 s"},
      {9.96, "10 s"},       {59.4, "59 s"},          {59.6, "1 min 00 s"},
      {605, "10 min 05 s"}, {3599.4, "59 min 59 s"}, {3720, "1 h 02 min"},
  };
  for (const auto &[seconds, text] : durations)
    EXPECT_EQ(durationText(seconds), text) << seconds;
}

} // namespace
