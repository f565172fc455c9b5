// A cursor's jumps: to a record number, to a record, and to a value located.
#include "Cursor.h"

#include "text/CaseFold.h"
#include "text/Utf8.h"
#include "EngineError.h"
#include "PrefixSearch.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
constexpr int kScanBatch = 256;

// A record this near a known place is read with the rows in between.
constexpr int64_t kNearJump = 2 * PositionSketch::kSpacing;

bool isText(dbe_kind kind) { return kind == DBE_KIND_STRING || kind == DBE_KIND_FIXEDCHAR; }

std::string textOf(const Value &value, dbe_kind kind) {
  if (value.null)
    return {};
  switch (carrierOf(kind)) {
  case Carrier::Text: return value.text;
  case Carrier::Number: {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value.number);
    return buffer;
  }
  case Carrier::Integer: break;
  }
  return std::to_string(value.integer);
}

// The searched text as a value of the column's kind; none when no value of
// that kind reads so (a word in a number column).
std::optional<Value> searchedValue(const std::string &text, dbe_kind kind) {
  if (isText(kind) || kind == DBE_KIND_UNKNOWN)
    return Value::ofText(text);
  if (text.empty())
    return std::nullopt;
  // Read as the storage reads a number, whatever the program's locale.
  const char *end = text.data() + text.size();
  if (kind == DBE_KIND_FLOAT || kind == DBE_KIND_CURRENCY) {
    double number = 0;
    auto [stop, error] = std::from_chars(text.data(), end, number);
    if (stop != end || error != std::errc())
      return std::nullopt;
    return Value::ofNumber(number);
  }
  int64_t integer = 0;
  auto [stop, error] = std::from_chars(text.data(), end, integer);
  if (stop != end || error != std::errc())
    return std::nullopt;
  return Value::ofInteger(integer);
}

} // namespace

// From the nearest known place: the first record, the last (with the count
// known), the current record (with its number known) or a sample of the
// sketch, walking the keys alone and reading only the record reached.
// The change stamp is looked at once, along with the jump's own statements:
// a change by another program since the numbers were last known means the
// numbers it went by were old, and it is made once more. That look is no
// question of the caller's: the caller's first question after the jump is
// answered by the same reading.
bool Cursor::gotoNumber(int64_t number) {
  forgetBeside();
  bool found = jumpToNumber(number);
  ChangeStamp before = stamp_;
  forgetCountsIfChanged(table_->peekChangeStamp());
  if (stamp_ == before)
    return found;
  return jumpToNumber(number);
}

bool Cursor::jumpToNumber(int64_t number) {
  if (number < 1)
    return false;
  sketch_.request();
  if (!count_)
    count_ = sketch_.count();
  if (count_ && number > *count_)
    return false;
  struct Known {
    int64_t number;
    std::optional<Place> place; // none: beyond the first or the last record
  };
  Known from{0, std::nullopt};
  auto nearer = [&](int64_t candidate) {
    return std::llabs(candidate - number) < std::llabs(from.number - number);
  };
  if (count_ && nearer(*count_ + 1))
    from = {*count_ + 1, std::nullopt};
  if (ends_[0] && nearer(1))
    from = {1, placeOf(*ends_[0])};
  if (count_ && ends_[1] && nearer(*count_))
    from = {*count_, placeOf(*ends_[1])};
  if (current_ && number_ && nearer(*number_))
    from = {*number_, placeOf(*current_)};
  if (auto anchor = sketch_.anchorNear(number); anchor && nearer(anchor->number))
    from = {anchor->number, std::move(anchor->place)};
  int64_t distance = number - from.number;
  if (from.place && std::llabs(distance) <= kNearJump && from.place->rowid > INT64_MIN) {
    leadAround(number);
    return jumpNear(number, *from.place, distance);
  }
  int64_t rowid = from.place ? from.place->rowid : 0;
  if (distance != 0) {
    int64_t steps = std::llabs(distance);
    int64_t passed = table_->walkKeys(order_, from.place ? &*from.place : nullptr,
                                      distance > 0 ? Direction::Forward : Direction::Backward, steps,
                                      [&](int64_t passedRowid) {
                                        rowid = passedRowid;
                                        return true;
                                      });
    if (passed < steps)
      return false;
  }
  auto row = table_->read(rowid);
  if (!row)
    return false;
  current_ = std::move(row);
  number_ = number;
  return true;
}

// The rows before a known place, and those from it on (after the place
// just before it, of the same key and the row id one less): the record
// wanted is among them, and the rows around it are its neighbours, all in
// one read.
bool Cursor::jumpNear(int64_t number, const Place &known, int64_t distance) {
  Place justBefore = known;
  --justBefore.rowid;
  const int wantedAfter = wanted(), wantedBefore = wanted();
  std::vector<Row> before, after;
  bool beforeToEnd = false, afterToEnd = false;
  if (distance >= 0) {
    const int ask = static_cast<int>(distance) + 1 + wantedAfter;
    Beside beside = table_->fetchBeside(order_, known, wantedBefore, justBefore, ask, nullptr);
    if (static_cast<int64_t>(beside.after.size()) <= distance)
      return false;
    current_ = std::move(beside.after[distance]);
    afterToEnd = static_cast<int>(beside.after.size()) < ask;
    after.assign(std::make_move_iterator(beside.after.begin() + distance + 1),
                 std::make_move_iterator(beside.after.end()));
    before.assign(std::make_move_iterator(beside.after.rend() - distance),
                  std::make_move_iterator(beside.after.rend()));
    beforeToEnd = static_cast<int>(beside.before.size()) < wantedBefore;
    before.insert(before.end(), std::make_move_iterator(beside.before.begin()),
                  std::make_move_iterator(beside.before.end()));
  } else {
    const int64_t back = -distance;
    const int ask = static_cast<int>(back) + wantedBefore;
    Beside beside = table_->fetchBeside(order_, known, ask, justBefore, 1 + wantedAfter, nullptr);
    if (static_cast<int64_t>(beside.before.size()) < back)
      return false;
    current_ = std::move(beside.before[back - 1]);
    beforeToEnd = static_cast<int>(beside.before.size()) < ask;
    before.assign(std::make_move_iterator(beside.before.begin() + back),
                  std::make_move_iterator(beside.before.end()));
    after.assign(std::make_move_iterator(beside.before.rend() - (back - 1)),
                 std::make_move_iterator(beside.before.rend()));
    afterToEnd = static_cast<int>(beside.after.size()) < 1 + wantedAfter;
    after.insert(after.end(), std::make_move_iterator(beside.after.begin()),
                 std::make_move_iterator(beside.after.end()));
  }
  number_ = number;
  keepBeside(std::move(before), beforeToEnd, std::move(after), afterToEnd);
  return true;
}

bool Cursor::gotoRecord(const Record &record) {
  forgetBeside();
  if (!record.readFrom())
    throw EngineError(DBE_ERR_RECORD_NOT_FOUND, "");
  const Row &was = *record.readFrom();
  // The current record read again where it stood keeps its number; another
  // is numbered by the read when it can count.
  const Place expected = placeOf(was);
  std::optional<int64_t> number, counted;
  if (current_ && current_->rowid == was.rowid && placeOf(*current_).key == expected.key)
    number = number_;
  if (auto row = readWithNeighbours(was.rowid, expected, number ? nullptr : &counted)) {
    const bool inPlace = placeOf(*row).key == expected.key;
    jumpTo(std::move(row));
    number_ = inPlace && number ? number : counted;
    return true;
  }
  settleAt(placeOf(was));
  return false;
}

// When the record still stands at the place expected, it comes with its
// neighbours in one round trip; otherwise it is read alone.
std::optional<Row> Cursor::readWithNeighbours(int64_t rowid, const Place &expected,
                                              std::optional<int64_t> *number) {
  forgetBeside();
  if (expected.rowid == INT64_MIN || !wantsNeighbours())
    return table_->read(rowid);
  Place justBefore = expected;
  --justBefore.rowid;
  const int wantedAfter = wanted(), wantedBefore = wanted();
  std::optional<int64_t> counted;
  Beside beside =
      readBeside(expected, wantedBefore, justBefore, 1 + wantedAfter, number ? &counted : nullptr);
  if (beside.after.empty() || beside.after.front().rowid != rowid)
    return table_->read(rowid);
  if (number)
    *number = counted;
  Row row = std::move(beside.after.front());
  beside.after.erase(beside.after.begin());
  const bool afterToEnd = static_cast<int>(beside.after.size()) < wantedAfter;
  const bool beforeToEnd = static_cast<int>(beside.before.size()) < wantedBefore;
  besideOf_ = row;
  beside_[0] = {std::move(beside.after), afterToEnd};
  beside_[1] = {std::move(beside.before), beforeToEnd};
  return row;
}

bool Cursor::locatesByWindow(int column) const {
  const bool leads = !order_.empty() && order_.front() == column;
  return leads && columns().at(column).kind == DBE_KIND_STRING && wantsNeighbours();
}

bool Cursor::locate(int column, const std::string &text, dbe_locate_mode mode) {
  forgetBeside();
  if (column < 0 || column >= static_cast<int>(columns().size()))
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "Column: " + std::to_string(column));
  if (mode == DBE_LOCATE_EXACT)
    if (std::optional<bool> found = locateInRange(column, text))
      return *found;
  rangeAlong_.reset();
  bool leads = !order_.empty() && order_.front() == column;
  std::optional<Row> row;
  dbe_kind kind = columns()[column].kind;
  if (mode == DBE_LOCATE_EXACT) {
    auto value = searchedValue(text, kind);
    if (!value || value->null)
      return false;
    if (locatesByWindow(column))
      return jumpAtLeast(column, value->text, true);
    row = table_->firstEqual(order_, column, *value);
  } else if (!leads || !isText(kind)) {
    return scanForPrefix(column, text);
  } else {
    table_->lockAlongOnlyIfPrefixFound(column, text);
    const struct Ended {
      TableDriver &table;
      ~Ended() { table.endPrefixSearch(); }
    } ended{*table_};
    if (wantsNeighbours())
      return jumpToPrefix(column, text);
    if (auto spelling = smallestSpellingOfPrefix(
            [&](const std::string &at) { return table_->smallestAtLeast(column, at); }, text))
      row = table_->firstAtLeast(order_, column, *spelling);
  }
  if (!row)
    return false;
  jumpTo(std::move(row));
  return true;
}

Cursor::Counting Cursor::countingTo(const Place &afterPlace) {
  Counting counting;
  const bool sentUnsketched = std::exchange(sentUnsketched_, std::nullopt) == afterPlace;
  if (table_->remote() && !sentUnsketched)
    counting.span = sketch_.sampleAtOrBefore(afterPlace);
  if (counting.span)
    counting.from =
        CountFrom{counting.span->from.place, std::min(counting.span->rows, PositionSketch::kLongestWalk)};
  return counting;
}

Beside Cursor::readBeside(const Place &beforePlace, int before, const Place &afterPlace, int after,
                          std::optional<int64_t> *numberAfter) {
  const Counting counting = numberAfter ? countingTo(afterPlace) : Counting{};
  Beside beside = table_->fetchBeside(order_, beforePlace, before, afterPlace, after, counting.countFrom());
  if (numberAfter)
    *numberAfter = numberOfFirstAfter(counting, beside);
  return beside;
}

// Counted from the sample, or the sample's own: a place before the first
// sample (the first row) has none to count from.
std::optional<int64_t> Cursor::numberOfFirstAfter(const Counting &counting, const Beside &beside) {
  if (beside.after.empty())
    return std::nullopt;
  if (counting.span && beside.counted)
    return counting.span->from.number + *beside.counted;
  return table_->remote() ? sketch_.sampledNumber(placeOf(beside.after.front())) : std::nullopt;
}

// Blanks sort first, and no row id is smaller.
Place Cursor::placeAtLeast(const std::string &text) const {
  Place place;
  place.rowid = INT64_MIN;
  place.key.assign(order_.size(), Value::blank());
  place.key.front() = Value::ofText(text);
  return place;
}

Cursor::Window Cursor::windowAtLeast(const std::string &text) {
  const Place place = placeAtLeast(text);
  Window window;
  window.text = text;
  window.beside = readBeside(place, wanted(), place, 1 + wanted(), &window.number);
  return window;
}

bool Cursor::jumpInto(Window window, int column, bool exact) {
  Beside &beside = window.beside;
  if (beside.after.empty() || (exact && beside.after.front().values[column] != Value::ofText(window.text)))
    return false;
  jumpTo(std::move(beside.after.front()));
  number_ = window.number;
  const int wantedAfter = wanted(), wantedBefore = wanted();
  bool afterToEnd = static_cast<int>(beside.after.size()) <= wantedAfter;
  bool beforeToEnd = static_cast<int>(beside.before.size()) < wantedBefore;
  beside.after.erase(beside.after.begin());
  keepBeside(std::move(beside.before), beforeToEnd, std::move(beside.after), afterToEnd);
  return true;
}

// A seek's window starts at the first value at least its text; a spelling
// between that text and that value, of which none is stored, starts there
// too. Only a server's seeks that may well end the search read windows:
// those of the first letter, of the whole prefix, and of the beginning as
// typed (a prefix typed in its stored letter case needs no other). The
// others, mostly dead ends of other letter cases, and every seek where a
// read is no round trip, read one value, which costs far less.
bool Cursor::jumpToPrefix(int column, const std::string &prefix) {
  std::optional<Window> last;
  const std::u32string typed = utf8::decodeAll(prefix);
  auto seek = [&](const std::string &text) -> std::optional<std::string> {
    const std::u32string spelled = utf8::decodeAll(text);
    const bool mayEnd = spelled.size() == 1 || spelled.size() == typed.size() ||
                        typed.compare(0, spelled.size(), spelled) == 0;
    if (!table_->remote() || !mayEnd)
      return table_->smallestAtLeast(column, text);
    last = windowAtLeast(text);
    if (last->beside.after.empty())
      return std::nullopt;
    return last->beside.after.front().values[column].text;
  };
  std::optional<std::string> spelling = smallestSpellingOfPrefix(seek, prefix);
  if (!spelling)
    return false;
  if (last && last->text <= *spelling && !last->beside.after.empty() &&
      last->beside.after.front().values[column].text >= *spelling)
    return jumpInto(std::move(*last), column, false);
  return jumpAtLeast(column, *spelling, false);
}

bool Cursor::scanForPrefix(int column, const std::string &prefix) {
  dbe_kind kind = columns()[column].kind;
  auto first = table_->end(order_, Direction::Forward);
  std::vector<Row> batch;
  if (first)
    batch.push_back(std::move(*first));
  while (!batch.empty()) {
    for (auto &row : batch) {
      if (utf8::startsWithIgnoringCase(textOf(row.values[column], kind), prefix)) {
        jumpTo(std::move(row));
        return true;
      }
    }
    batch = table_->fetch(order_, placeOf(batch.back()), Direction::Forward, kScanBatch);
  }
  return false;
}
