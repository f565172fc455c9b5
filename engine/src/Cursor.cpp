#include "Cursor.h"

#include "EngineError.h"

#include <strings.h>

#include <algorithm>

namespace {

// The most neighbours read along with a record on each side.
constexpr int kMostBeside = 256;
// A move this short on a server reads the rows ahead of the record reached.
constexpr int64_t kReadAheadMove = 64;
// Before a window was asked for, an end of the order on a server is read
// with this many neighbours: the window that comes next is mostly smaller.
constexpr int kFirstWindow = 48;

} // namespace

// The change stamp as read along with the first rows, which leaves it to
// answer the first question after them.
Cursor::Cursor(std::unique_ptr<TableDriver> table) : table_(std::move(table)), sketch_(*table_) {
  setIndex(nullptr);
  first();
  stamp_ = table_->peekChangeStamp();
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
  forgetEnds();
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
  forgetEnds();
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

// Each end's read learns the other end too, where a read costs a round
// trip and it is not known: so the first jump there is known before it is
// made, and what follows it travels with it.
std::vector<Row> Cursor::endRows(Direction direction, int count) {
  const int side = direction == Direction::Forward ? 0 : 1;
  if (ends_[side])
    leadTo(*ends_[side]);
  std::optional<Row> &otherEnd = ends_[1 - side];
  std::vector<Row> rows = otherEnd || !table_->remote()
                              ? table_->endRows(order_, direction, count)
                              : table_->endRowsWithOtherEnd(order_, direction, count, otherEnd);
  ends_[side] = rows.empty() ? std::nullopt : std::optional<Row>(rows.front());
  return rows;
}

bool Cursor::first() {
  forgetBeside();
  int wantedAfter = wantedAtAnEnd();
  std::vector<Row> rows = endRows(Direction::Forward, 1 + wantedAfter);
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
  int wantedBefore = wantedAtAnEnd();
  std::vector<Row> rows = endRows(Direction::Backward, 1 + wantedBefore);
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
  if (!current_ || n == 0) {
    forgetBeside();
    return 0;
  }
  Direction direction = n > 0 ? Direction::Forward : Direction::Backward;
  n = std::max(n, -INT64_MAX); // so that -n exists
  if (const Row *reached = besideAt(direction, n > 0 ? n : -n))
    leadTo(*reached);
  forgetBeside();
  if (table_->remote() && (n > 0 ? n : -n) <= kReadAheadMove)
    return moveReadingAhead(direction, n > 0 ? n : -n);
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

int Cursor::wantedAtAnEnd() {
  if (wanted() > 0 || !table_->remote() || openingReads_ == 0)
    return wanted();
  --openingReads_;
  return kFirstWindow;
}

bool Cursor::besideCurrent() const {
  return besideOf_ && current_ && besideOf_->rowid == current_->rowid &&
         besideOf_->values == current_->values;
}

const Row *Cursor::besideAt(Direction direction, int64_t steps) const {
  const Neighbours &kept = beside_[direction == Direction::Forward ? 0 : 1];
  if (!besideCurrent() || steps > static_cast<int64_t>(kept.rows.size()))
    return nullptr;
  return &kept.rows[steps - 1];
}

// The rows passed and as many ahead as a window wants, or as the move
// passed (the next Page Down's), in one statement.
int64_t Cursor::moveReadingAhead(Direction direction, int64_t steps) {
  const int ahead = std::max(wanted(), static_cast<int>(steps));
  std::vector<Row> rows =
      table_->fetch(order_, placeOf(*current_), direction, static_cast<int>(steps) + ahead);
  const int64_t passed = std::min<int64_t>(steps, static_cast<int64_t>(rows.size()));
  if (passed == 0)
    return 0;
  // The rows passed, nearest to the one reached first, then the one moved from.
  std::vector<Row> back(std::make_move_iterator(rows.rend() - (passed - 1)),
                        std::make_move_iterator(rows.rend()));
  back.push_back(std::move(*current_));
  current_ = std::move(rows[passed - 1]);
  std::vector<Row> front(std::make_move_iterator(rows.begin() + passed), std::make_move_iterator(rows.end()));
  const bool frontToEnd = static_cast<int64_t>(rows.size()) < steps + ahead;
  if (direction == Direction::Forward)
    keepBeside(std::move(back), false, std::move(front), frontToEnd);
  else
    keepBeside(std::move(front), frontToEnd, std::move(back), false);
  const int64_t moved = direction == Direction::Forward ? passed : -passed;
  if (number_)
    *number_ += moved;
  return moved;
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
  // One more than the window asks for: a page move passes the whole window.
  wanted_ = std::min(std::max(wanted_, count + 1), kMostBeside);
  const Neighbours &kept = beside_[side];
  if (besideCurrent() && (static_cast<int>(kept.rows.size()) >= count || kept.toEnd))
    return std::vector<Row>(kept.rows.begin(), kept.rows.begin() + std::min<size_t>(count, kept.rows.size()));
  return table_->fetch(order_, placeOf(*current_), direction, count);
}
