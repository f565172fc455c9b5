#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

// What a person reads on standard error of a command that moves many
// records: on a terminal one line that is drawn again in place (carriage
// return, the rest of the line cleared) with what it does, done of the
// total, percent, rate and time left, once the command has run about a
// second, so that quick commands stay quiet; in a pipe or a file none of
// it. At the end one summary line, what was done and how long it took;
// quiet, nothing but notes of what went wrong.
//
// The command feeds it: begin() for each stage (a table, a file), update()
// as the stage goes on, as often as it likes (a call costs a look at the
// clock), finish() once at the end.
class ProgressLine {
public:
  enum class Unit { Records, Bytes, Tables };
  enum class Mode {
    Quiet,   // only notes
    Summary, // and the summary line (a pipe, a file)
    Updating // and the updating line (a terminal)
  };
  // Seconds since a fixed moment, never going back.
  using Clock = std::function<double()>;
  static double steadySeconds();

  // width: the terminal's columns, the line cut to fit (0: not cut).
  ProgressLine(std::ostream &err, Mode mode, int width = 0, Clock clock = steadySeconds);
  // The mode standard error asks for: Updating on a terminal, of its width.
  static ProgressLine forStandardError(bool quiet);
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;

  bool quiet() const { return mode_ == Mode::Quiet; }
  bool onTerminal() const { return mode_ == Mode::Updating; }

  // No updating line from now on, the summary as before: for a command whose
  // output goes to the terminal, where the line would break into it.
  void keepStill() { still_ = true; }

  // A stage: what it does ("copying NALICH.DB"), and how much there is to do
  // (nullopt when it is not known: records read from standard input).
  void begin(std::string doing, std::optional<std::int64_t> total, Unit unit);
  // How much of the stage is done; drawn when a new look is due.
  void update(std::int64_t done);
  // The same where the total is learnt as the work goes (the engine's own work).
  void update(std::int64_t done, std::int64_t total);
  // Erases the line, so that another may be written on the terminal.
  void clear();
  // A line the person must see, quiet or not (a warning), the progress line erased first.
  void note(const std::string &text);
  // A line of the command's output on out (standard output), which may be the
  // same terminal: the progress line erased first, the line written at once.
  // Not when quiet, unless it tells what went wrong.
  void report(std::ostream &out, const std::string &line, bool wrong = false);
  // The summary: the line erased, then "what, 1.2 s" (nothing when quiet).
  void finish(const std::string &what);
  // Seconds since the line was made: the command's time so far.
  double seconds() const;

private:
  void draw(double now);

  std::ostream &err_;
  Mode mode_;
  int width_;
  Clock clock_;
  double started_;
  double stageStarted_ = 0;
  bool still_ = false;
  double drawn_ = -1; // when the line was last drawn; < 0: it is not on the terminal
  std::string doing_;
  std::optional<std::int64_t> total_;
  Unit unit_ = Unit::Records;
  std::int64_t done_ = 0;
};

// The arithmetic of a progress line, apart from any terminal.
struct ProgressFigures {
  std::optional<int> percent;        // of the total, 0 to 100
  double rate = 0;                   // units a second, over the stage so far
  std::optional<double> secondsLeft; // at that rate; none without a total or a rate
};
ProgressFigures progressFigures(std::int64_t done, std::optional<std::int64_t> total, double seconds);
// "copying NALICH.DB: 5,000 of 12,000 records, 41%, 2,500 records/s, 3 s left".
std::string progressText(const std::string &doing, std::int64_t done, std::optional<std::int64_t> total,
                         ProgressLine::Unit unit, double seconds);
// "1 record", "12,000 records", "2 tables", "12.3 MB".
std::string countText(std::int64_t count, ProgressLine::Unit unit);
// "0.4 s", "12 s", "2 min 05 s", "1 h 02 min".
std::string durationText(double seconds);
