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

namespace {
constexpr int kScanBatch = 256;
// The most neighbours read along with a record on each side.
constexpr int kMostBeside = 256;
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

// Whether two values read the same in a column: the text another program
// stored in a number column, which comes along with the number, is no part
// of what the caller can change.
bool sameReading(Value a, Value b, dbe_kind kind) {
  if (carrierOf(kind) != Carrier::Text)
    a.text.clear(), b.text.clear();
  return a == b;
}
} // namespace

Cursor::Cursor(std::unique_ptr<TableDriver> table)
    : table_(std::move(table)), stamp_(table_->changeStamp()), sketch_(*table_) {
  setIndex(nullptr);
  first();
}

void Cursor::setIndex(const char *name) {
  Order order;
  if (name && *name) {
    const IndexDef *found = nullptr;
    for (const auto &index : indexes())
      if (!index.name.empty() && strcasecmp(index.name.c_str(), name) == 0)
        found = &index;
    if (!found)
      throw EngineError(DBE_ERR_INDEX_NOT_FOUND, std::string("Index: ") + name);
    order = found->columns;
  } else {
    for (const auto &index : indexes())
      if (index.isDefault)
        order = index.columns;
  }
  order_ = order;
  number_.reset();
  forgetBeside();
  sketch_.setOrder(order_);
}

Place Cursor::placeOf(const Row &row) const {
  Place place;
  place.rowid = row.rowid;
  for (int column : order_)
    place.key.push_back(row.values[column]);
  return place;
}

const Row &Cursor::current() const {
  if (!current_)
    throw EngineError(DBE_ERR_NO_CURRENT_RECORD, "");
  return *current_;
}

void Cursor::fail(int code) const { throw EngineError(code, "Table: " + table_->location()); }

void Cursor::forgetCountsIfChanged(ChangeStamp stamp) {
  if (stamp && stamp == stamp_)
    return;
  stamp_ = stamp;
  ++changesSeen_;
  forgetBeside();
  number_.reset();
  count_.reset();
  sketch_.drop();
}

void Cursor::jumpTo(std::optional<Row> row) {
  current_ = std::move(row);
  number_.reset();
  changesSeenAtJump_ = changesSeen_;
}

void Cursor::settleAt(const Place &place) {
  auto next = table_->fetch(order_, place, Direction::Forward, 1);
  if (next.empty())
    next = table_->fetch(order_, place, Direction::Backward, 1);
  jumpTo(next.empty() ? std::nullopt : std::optional<Row>(next.front()));
}

void Cursor::keepBeside(std::vector<Row> before, bool beforeToEnd, std::vector<Row> after, bool afterToEnd) {
  besideOf_ = current_;
  beside_[0] = {std::move(after), afterToEnd};
  beside_[1] = {std::move(before), beforeToEnd};
}

bool Cursor::first() {
  forgetBeside();
  int wantedAfter = wanted();
  std::vector<Row> rows = table_->endRows(order_, Direction::Forward, 1 + wantedAfter);
  current_ = rows.empty() ? std::nullopt : std::optional<Row>(std::move(rows.front()));
  number_ = current_ ? std::optional<int64_t>(1) : std::nullopt;
  if (current_) {
    bool toEnd = static_cast<int>(rows.size()) <= wantedAfter;
    keepBeside(
        {}, true,
        std::vector<Row>(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end())),
        toEnd);
  }
  return current_.has_value();
}

bool Cursor::last() {
  forgetBeside();
  int wantedBefore = wanted();
  std::vector<Row> rows = table_->endRows(order_, Direction::Backward, 1 + wantedBefore);
  current_ = rows.empty() ? std::nullopt : std::optional<Row>(std::move(rows.front()));
  number_ = current_ ? count_ : std::nullopt;
  if (current_) {
    bool toEnd = static_cast<int>(rows.size()) <= wantedBefore;
    keepBeside(
        std::vector<Row>(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end())),
        toEnd, {}, true);
  }
  return current_.has_value();
}

int64_t Cursor::move(int64_t n) {
  forgetBeside();
  if (!current_ || n == 0)
    return 0;
  Direction direction = n > 0 ? Direction::Forward : Direction::Backward;
  n = std::max(n, -INT64_MAX); // so that -n exists
  Walk walk = table_->walk(order_, placeOf(*current_), direction, n > 0 ? n : -n);
  std::optional<Row> from = current_;
  if (walk.reached)
    current_ = std::move(walk.reached);
  // The rows passed, and the one moved from, are the neighbours on the way back.
  if (walk.reached && walk.before) {
    std::vector<Row> back = std::move(*walk.before);
    back.push_back(std::move(*from));
    if (direction == Direction::Forward)
      keepBeside(std::move(back), false, {}, false);
    else
      keepBeside({}, false, std::move(back), false);
  }
  int64_t moved = n > 0 ? walk.passed : -walk.passed;
  if (number_)
    *number_ += moved;
  return moved;
}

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
  if (current_ && number_ && nearer(*number_))
    from = {*number_, placeOf(*current_)};
  if (auto anchor = sketch_.anchorNear(number); anchor && nearer(anchor->number))
    from = {anchor->number, std::move(anchor->place)};
  int64_t distance = number - from.number;
  if (from.place && std::llabs(distance) <= kNearJump && from.place->rowid > INT64_MIN)
    return jumpNear(number, *from.place, distance);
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

bool Cursor::locate(int column, const std::string &text, dbe_locate_mode mode) {
  forgetBeside();
  if (column < 0 || column >= static_cast<int>(columns().size()))
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "Column: " + std::to_string(column));
  bool leads = !order_.empty() && order_.front() == column;
  std::optional<Row> row;
  dbe_kind kind = columns()[column].kind;
  if (mode == DBE_LOCATE_EXACT) {
    auto value = searchedValue(text, kind);
    if (!value || value->null)
      return false;
    if (leads && kind == DBE_KIND_STRING && wantsNeighbours())
      return jumpAtLeast(column, value->text, true);
    row = table_->firstEqual(order_, column, *value);
  } else if (!leads || !isText(kind)) {
    return scanForPrefix(column, text);
  } else if (wantsNeighbours()) {
    return jumpToPrefix(column, text);
  } else if (auto spelling = smallestSpellingOfPrefix(
                 [&](const std::string &at) { return table_->smallestAtLeast(column, at); }, text)) {
    row = table_->firstAtLeast(order_, column, *spelling);
  }
  if (!row)
    return false;
  jumpTo(std::move(row));
  return true;
}

Beside Cursor::readBeside(const Place &beforePlace, int before, const Place &afterPlace, int after,
                          std::optional<int64_t> *numberAfter) {
  const std::optional<PositionSketch::Span> span =
      numberAfter && table_->remote() ? sketch_.sampleAtOrBefore(afterPlace) : std::nullopt;
  std::optional<CountFrom> countFrom;
  if (span)
    countFrom = CountFrom{span->from.place, std::min(span->rows, PositionSketch::kLongestWalk)};
  Beside beside =
      table_->fetchBeside(order_, beforePlace, before, afterPlace, after, countFrom ? &*countFrom : nullptr);
  if (numberAfter)
    *numberAfter = span && beside.counted && !beside.after.empty()
                       ? std::optional<int64_t>(span->from.number + *beside.counted)
                       : std::nullopt;
  return beside;
}

// At the place before every row whose leading value is at least the text:
// blanks sort first, and no row id is smaller.
Cursor::Window Cursor::windowAtLeast(const std::string &text) {
  Place place;
  place.rowid = INT64_MIN;
  place.key.assign(order_.size(), Value::blank());
  place.key.front() = Value::ofText(text);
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

int64_t Cursor::number() {
  forgetCountsIfChanged(table_->changeStamp());
  return numberAsKnown();
}

int64_t Cursor::count() {
  forgetCountsIfChanged(table_->changeStamp());
  return countAsKnown();
}

// Both answers by one look at the change stamp.
void Cursor::position(int64_t &number, int64_t &count) {
  forgetCountsIfChanged(table_->changeStamp());
  count = countAsKnown();
  number = numberAsKnown();
}

int64_t Cursor::numberAsKnown() {
  if (!current_)
    return 0;
  if (number_)
    return *number_;
  sketch_.request();
  Place place = placeOf(*current_);
  std::optional<int64_t> sketched = sketch_.numberOf(place);
  int64_t number = sketched ? *sketched : table_->countBefore(order_, place) + 1;
  // A record that another program deleted, or moved in the order, stands
  // in no place of its own: the answer is the number of the record now in
  // its place, the first that a move forward passes, so the moves must not
  // count on from it. Unchanged since the jump read it, it is in its place.
  if (changesSeenAtJump_ == changesSeen_)
    number_ = number;
  else if (auto stored = table_->read(current_->rowid); stored && placeOf(*stored).key == place.key)
    number_ = number;
  return number;
}

// The sketch is asked for after the count, whose pass it would slow.
int64_t Cursor::countAsKnown() {
  if (!count_)
    count_ = sketch_.count();
  if (!count_)
    count_ = table_->count();
  sketch_.request();
  return *count_;
}

// The record as the last move read it; lock reads it again from the file.
void Cursor::read(Record &record) { record.assign(current()); }

// From the neighbours read with the current record when they reach far
// enough; they are as fresh as it is.
std::vector<Row> Cursor::fetch(Direction direction, int count) {
  if (!current_ || count <= 0)
    return {};
  int side = direction == Direction::Forward ? 0 : 1;
  wanted_ = std::min(std::max(wanted_, count), kMostBeside);
  const Neighbours &kept = beside_[side];
  if (besideOf_ && besideOf_->rowid == current_->rowid && besideOf_->values == current_->values &&
      (static_cast<int>(kept.rows.size()) >= count || kept.toEnd))
    return std::vector<Row>(kept.rows.begin(), kept.rows.begin() + std::min<size_t>(count, kept.rows.size()));
  return table_->fetch(order_, placeOf(*current_), direction, count);
}

void Cursor::checkWritable() const {
  if (readOnly())
    fail(DBE_ERR_READ_ONLY);
}

void Cursor::checkRequired(const Record &record) const {
  for (size_t i = 0; i < columns().size(); ++i) {
    const ColumnDef &column = columns()[i];
    if (column.required && !column.readOnly && record.values()[i].null)
      throw EngineError(DBE_ERR_REQUIRED, "Field: " + column.name);
  }
}

template <class Write> void Cursor::withLock(int64_t rowid, Write write) {
  bool held = table_->holdsRecordLock(rowid);
  if (!held && !table_->lockRecord(rowid))
    fail(DBE_ERR_RECORD_LOCKED);
  try {
    write();
  } catch (...) {
    if (!held)
      table_->unlockRecord();
    throw;
  }
  table_->unlockRecord();
}

void Cursor::lock(Record &record) {
  forgetBeside();
  checkWritable();
  int64_t rowid = current().rowid;
  bool locked = false;
  auto fresh = table_->lockAndRead(rowid, locked);
  if (!locked)
    fail(DBE_ERR_RECORD_LOCKED);
  if (!fresh) {
    table_->unlockRecord();
    fail(DBE_ERR_RECORD_NOT_FOUND);
  }
  if (placeOf(*fresh).key != placeOf(*current_).key)
    number_.reset();
  current_ = std::move(fresh);
  record.assign(*current_);
}

void Cursor::modify(const Record &record) {
  forgetBeside();
  checkWritable();
  checkRequired(record);
  int64_t rowid = current().rowid;
  // Only what the caller changed is written: a value another program stored
  // that this engine reads differently (text in a number column) stays.
  const Values &stored = current().values;
  std::vector<bool> changed(stored.size());
  for (size_t i = 0; i < stored.size(); ++i)
    changed[i] = !sameReading(record.values().at(i), stored[i], columns()[i].kind);
  Place before = placeOf(*current_);
  bool moves = std::any_of(order_.begin(), order_.end(), [&](int column) { return changed[column]; });
  std::optional<int64_t> numberBefore;
  if (moves)
    numberBefore = number_ ? number_ : sketch_.numberOf(before);
  // As a delete, a modify writes only over the record as it was last read:
  // its row id may now hold another record (see remove).
  withLock(rowid, [&] {
    if (!table_->updateAsRead(rowid, stored, record.values(), changed))
      fail(DBE_ERR_RECORD_NOT_FOUND);
  });
  current_ = readWithNeighbours(rowid, placeOf(Row{rowid, record.values()}));
  table_->settle();
  if (!current_) {
    sketch_.drop();
    settleAt(before);
  } else if (placeOf(*current_).key != before.key) {
    number_.reset();
    sketch_.removed(rowid, numberBefore);
    sketch_.inserted(placeOf(*current_), std::nullopt);
  }
}

void Cursor::insert(const Record &record) {
  forgetBeside();
  checkWritable();
  checkRequired(record);
  int64_t rowid = table_->insert(record.values());
  if (count_)
    ++*count_;
  std::optional<int64_t> counted;
  jumpTo(readWithNeighbours(rowid, placeOf(Row{rowid, record.values()}), &counted));
  table_->settle();
  if (current_)
    number_ = sketch_.inserted(placeOf(*current_), counted);
  else
    sketch_.drop();
}

void Cursor::remove() {
  forgetBeside();
  checkWritable();
  const Row &row = current();
  Place place = placeOf(row);
  std::optional<int64_t> removedNumber = number_ ? number_ : sketch_.numberOf(place);
  // Only the record as it was read is removed. Its row id may now hold a
  // record that another program inserted after deleting it (the highest row
  // id is given again), or one that another program changed: neither has
  // been seen here, so both answer DBE_ERR_RECORD_NOT_FOUND.
  bool removed = false;
  withLock(row.rowid, [&] { removed = table_->removeAsRead(row.rowid, row.values); });
  // The record now in its place, the next or else the previous, with its
  // neighbours, in one read.
  std::optional<int64_t> number = number_;
  const int wantedAfter = wanted(), wantedBefore = wanted() + 1;
  Beside beside = table_->fetchBeside(order_, place, wantedBefore, place, 1 + wantedAfter, nullptr);
  table_->settle();
  const bool beforeToEnd = static_cast<int>(beside.before.size()) < wantedBefore;
  if (!beside.after.empty()) {
    current_ = std::move(beside.after.front());
    beside.after.erase(beside.after.begin());
    const bool afterToEnd = static_cast<int>(beside.after.size()) < wantedAfter;
    keepBeside(std::move(beside.before), beforeToEnd, std::move(beside.after), afterToEnd);
  } else if (!beside.before.empty()) {
    current_ = std::move(beside.before.front());
    beside.before.erase(beside.before.begin());
    keepBeside(std::move(beside.before), beforeToEnd, {}, true);
    if (number)
      --*number;
  } else {
    current_.reset();
  }
  number_ = current_ ? number : std::nullopt;
  if (count_)
    --*count_;
  if (!removed) {
    number_.reset();
    count_.reset();
    fail(DBE_ERR_RECORD_NOT_FOUND);
  }
  sketch_.removed(place.rowid, removedNumber);
}

// The sketch is built from what other connections see, which an open
// transaction's writes are not.
void Cursor::begin() {
  forgetBeside();
  table_->begin();
  sketch_.hold(true);
}

void Cursor::commit() {
  forgetBeside();
  table_->commit();
  sketch_.hold(false);
}

void Cursor::rollback() {
  forgetBeside();
  table_->rollback();
  sketch_.hold(false);
  count_.reset();
  if (current_) {
    if (auto row = table_->read(current_->rowid))
      jumpTo(std::move(row));
    else
      settleAt(placeOf(*current_));
  }
}
