/*
 * Draws the progress of a command in place on a terminal and writes its closing summary. begin()
 * and update() store the state of the stage, and draw() has progressText() turn it into a line,
 * with the figures worked out by progressFigures(). Two start times are kept: the quiet second and
 * the summary count from the command's start, the rate from the stage's. drawn_ ties the output
 * together: while it is negative no line is on the terminal, and clear() writes nothing.
 */
#include "tools/ProgressLine.h"

#include "text/Utf8.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

// Quick commands stay quiet: the line shows once the command has run this long.
constexpr double kQuietSeconds = 1.0;
// Drawn again no more often than this: often enough to look alive, seldom
// enough that drawing costs nothing and the figures can be read.
constexpr double kRedrawSeconds = 0.2;

// Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
// 1234,567, then 1,234,567.
std::string grouped(std::int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return number < 0 ? "-" + digits : digits;
}

// Units step by 1000, not 1024: 12,345,678 gives "12.3 MB". TB is the last, so larger amounts just
// grow in it.
std::string bytesText(double bytes) {
  const char *units[] = {"B", "kB", "MB", "GB", "TB"};
  int unit = 0;
  while (bytes >= 1000 && unit < 4) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

std::string amountText(double amount, ProgressLine::Unit unit) {
  if (unit == ProgressLine::Unit::Bytes)
    return bytesText(amount);
  return grouped(static_cast<std::int64_t>(std::llround(amount)));
}

// The name brings its own leading space. Bytes get none, since bytesText() has already written the
// unit.
const char *unitName(ProgressLine::Unit unit, std::int64_t count) {
  switch (unit) {
  case ProgressLine::Unit::Records: return count == 1 ? " record" : " records";
  case ProgressLine::Unit::Tables: return count == 1 ? " table" : " tables";
  case ProgressLine::Unit::Bytes: break;
  }
  return "";
}

} // namespace

double ProgressLine::steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Members are initialised in the order the class declares them, so clock_ must stay declared
// before started_, which calls it, and started_ before stageStarted_.
ProgressLine::ProgressLine(std::ostream &err, Mode mode, int width, Clock clock)
    : err_(err), mode_(mode), width_(width), clock_(std::move(clock)), started_(clock_()),
      stageStarted_(started_) {}

ProgressLine ProgressLine::forStandardError(bool quiet) {
  if (quiet)
    return ProgressLine(std::cerr, Mode::Quiet);
  if (!::isatty(STDERR_FILENO))
    return ProgressLine(std::cerr, Mode::Summary);
  winsize size{};
  // When the size cannot be read the width is 0, and draw() leaves the line uncut.
  const int width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  return ProgressLine(std::cerr, Mode::Updating, width);
}

void ProgressLine::begin(std::string doing, std::optional<std::int64_t> total, Unit unit) {
  doing_ = std::move(doing);
  total_ = total;
  unit_ = unit;
  done_ = 0;
  stageStarted_ = clock_();
  // Past the quiet second, a new stage shows at once what it is.
  if (mode_ == Mode::Updating && !still_ && stageStarted_ - started_ >= kQuietSeconds)
    draw(stageStarted_);
}

void ProgressLine::update(std::int64_t done) {
  done_ = done;
  if (mode_ != Mode::Updating || still_)
    return;
  const double now = clock_();
  // After clear() drawn_ is negative, so the next update draws at once instead of waiting out the
  // redraw interval.
  if (now - started_ < kQuietSeconds || (drawn_ >= 0 && now - drawn_ < kRedrawSeconds))
    return;
  draw(now);
}

void ProgressLine::update(std::int64_t done, std::int64_t total) {
  total_ = total;
  update(done);
}

void ProgressLine::draw(double now) {
  std::string text = progressText(doing_, done_, total_, unit_, now - stageStarted_);
  // A line longer than the terminal would wrap, and a carriage return goes
  // back only to the start of its last row.
  if (width_ > 1 && utf8::isValid(text) && utf8::length(text) >= static_cast<std::size_t>(width_))
    text = utf8::left(text, static_cast<std::size_t>(width_ - 1));
  // The carriage return writes over the old line, and the escape sequence erases what is left of a
  // longer one.
  err_ << '\r' + text + "\033[K" << std::flush;
  drawn_ = now;
}

void ProgressLine::clear() {
  // Also keeps escape sequences out of a pipe or a file: outside Updating mode nothing is ever
  // drawn.
  if (drawn_ < 0)
    return;
  err_ << "\r\033[K" << std::flush;
  drawn_ = -1;
}

void ProgressLine::note(const std::string &text) {
  clear();
  err_ << text + "\n" << std::flush;
}

void ProgressLine::report(std::ostream &out, const std::string &line, bool wrong) {
  if (mode_ == Mode::Quiet && !wrong)
    return;
  clear();
  out << line << '\n' << std::flush;
}

void ProgressLine::finish(const std::string &what) {
  clear();
  if (mode_ != Mode::Quiet)
    err_ << what + ", " + durationText(seconds()) + "\n" << std::flush;
}

double ProgressLine::seconds() const { return clock_() - started_; }

// For 5,000 of 12,000 after 2 seconds: the rate is 2,500, the percent 41 (41.67 cut down, so 100
// means all done), the time left 7,000 / 2,500 = 2.8 seconds.
ProgressFigures progressFigures(std::int64_t done, std::optional<std::int64_t> total, double seconds) {
  ProgressFigures figures;
  if (seconds > 0)
    figures.rate = static_cast<double>(done) / seconds;
  if (!total)
    return figures;
  // More done than was counted at the start (another program added records): all of it, no more.
  const std::int64_t counted = std::min(done, *total);
  // A total of 0 counts as complete, which also avoids dividing by it.
  figures.percent = *total > 0 ? static_cast<int>(counted * 100 / *total) : 100;
  if (counted == *total)
    figures.secondsLeft = 0;
  else if (figures.rate > 0)
    figures.secondsLeft = static_cast<double>(*total - counted) / figures.rate;
  return figures;
}

std::string progressText(const std::string &doing, std::int64_t done, std::optional<std::int64_t> total,
                         ProgressLine::Unit unit, double seconds) {
  const ProgressFigures figures = progressFigures(done, total, seconds);
  using Unit = ProgressLine::Unit;
  std::string text = doing + ": " + amountText(static_cast<double>(done), unit);
  if (total)
    text += " of " + amountText(static_cast<double>(*total), unit);
  // The noun agrees with the total where there is one: "1 of 2 tables".
  text += unitName(unit, total.value_or(done));
  if (figures.percent)
    text += ", " + std::to_string(*figures.percent) + "%";
  // A rate of tables tells nothing; of records and bytes, how the work goes.
  if (unit != Unit::Tables && figures.rate > 0)
    text += ", " + amountText(figures.rate, unit) + (unit == Unit::Bytes ? "/s" : " records/s");
  if (figures.secondsLeft)
    text += ", " + durationText(*figures.secondsLeft) + " left";
  return text;
}

std::string countText(std::int64_t count, ProgressLine::Unit unit) {
  return amountText(static_cast<double>(count), unit) + unitName(unit, count);
}

std::string durationText(double seconds) {
  char text[32];
  // From 9.95 on, one decimal would round to "10.0 s", so whole seconds take over. Rounding comes
  // before the unit is chosen: 59.6 becomes 60 and reads "1 min 00 s", never "60 s".
  if (seconds < 9.95)
    std::snprintf(text, sizeof text, "%.1f s", seconds < 0 ? 0.0 : seconds);
  else if (const long whole = std::lround(seconds); whole < 60)
    std::snprintf(text, sizeof text, "%ld s", whole);
  else if (whole < 3600)
    std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld h %02ld min", whole / 3600, whole % 3600 / 60);
  return text;
}
