// A cursor and its follower: what one move needs of two tables in one round trip.
#include "Cursor.h"

#include "EngineError.h"

#include <algorithm>

namespace {
// The most rows a follower reads between two samples of its leader's order.
constexpr int kRangeRows = 2 * PositionSketch::kSpacing;
} // namespace

Cursor::~Cursor() {
  unfollow();
  for (Cursor *leader : std::vector<Cursor *>(leaders_))
    leader->unfollow();
}

void Cursor::unfollow() {
  if (follower_.cursor)
    std::erase(follower_.cursor->leaders_, this);
  follower_ = {};
}

void Cursor::follow(int column, Cursor *follower, int followerColumn) {
  unfollow();
  if (!follower)
    return;
  const int columnCount = static_cast<int>(columns().size());
  const int followerCount = static_cast<int>(follower->columns().size());
  if (column < 0 || column >= columnCount || followerColumn < 0 || followerColumn >= followerCount)
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "Column");
  // Only where the two tables' reads can travel together is there anything to gain.
  if (!table_->sharesRoundTrips(*follower->table_))
    return;
  follower_ = {follower, column, followerColumn};
  follower->leaders_.push_back(this);
}

// Only a move onto another value makes the follower locate anything.
void Cursor::leadTo(const Row &reached) {
  if (!follower_.cursor || !current_)
    return;
  const Value &value = reached.values.at(follower_.column);
  const dbe_kind kind = columns().at(follower_.column).kind;
  if (value.null || (kind != DBE_KIND_STRING && kind != DBE_KIND_FIXEDCHAR) ||
      value == current_->values.at(follower_.column))
    return;
  follower_.cursor->readAlongLocate(follower_.followerColumn, value.text);
}

// The same read as locate's exact jump (jumpAtLeast through windowAtLeast),
// so that the locate that follows finds it ready.
void Cursor::readAlongLocate(int column, const std::string &text) {
  if (!locatesByWindow(column) || text.empty())
    return;
  const Place place = placeAtLeast(text);
  const Counting counting = countingTo(place);
  table_->fetchBesideAlong(order_, place, wanted(), place, 1 + wanted(), counting.countFrom());
  if (!counting.span)
    sentUnsketched_ = place;
}

// The values of the rows between the two samples around the number; an end
// of the order stands for a sample beyond it.
void Cursor::leadAround(int64_t number) {
  if (!follower_.cursor || order_.empty() || order_.front() != follower_.column)
    return;
  const PositionSketch::Bracket bracket = sketch_.bracket(number);
  auto valueOf = [&](const std::optional<PositionSketch::Anchor> &anchor, const std::optional<Row> &end) {
    const Value *value = anchor ? &anchor->place.key.front()
                         : end  ? &end->values.at(order_.front())
                                : nullptr;
    return value && !value->null ? std::optional<std::string>(value->text) : std::nullopt;
  };
  const std::optional<std::string> low = valueOf(bracket.atOrBefore, ends_[0]);
  const std::optional<std::string> high = valueOf(bracket.atOrAfter, ends_[1]);
  if (low && high && *low <= *high)
    follower_.cursor->readAlongRange(follower_.followerColumn, *low, *high);
}

// As many rows as lie between two samples at most, and the window's on
// either side.
void Cursor::readAlongRange(int column, const std::string &low, const std::string &high) {
  rangeAlong_.reset();
  if (!locatesByWindow(column) || low.empty())
    return;
  RangeAlong range{column, low, high, placeAtLeast(low), wanted(), 1 + wanted() + kRangeRows, {}};
  range.counting = countingTo(range.place);
  table_->fetchBesideAlong(order_, range.place, range.before, range.place, range.after,
                           range.counting.countFrom());
  rangeAlong_ = std::move(range);
}

// Texts of the leading column compare as the server orders them (by their
// bytes) where the column is of text: a text not among the rows but before
// the last of them is nowhere.
std::optional<bool> Cursor::locateInRange(int column, const std::string &text) {
  std::optional<RangeAlong> range = std::move(rangeAlong_);
  rangeAlong_.reset();
  if (!range || range->column != column || text < range->low || text > range->high || text.empty() ||
      range->before != wanted() || range->after != 1 + wanted() + kRangeRows)
    return std::nullopt;
  const CountFrom *countFrom = range->counting.countFrom();
  Beside beside =
      table_->fetchBeside(order_, range->place, range->before, range->place, range->after, countFrom);
  const std::optional<int64_t> firstNumber = numberOfFirstAfter(range->counting, beside);
  const bool afterToEnd = static_cast<int>(beside.after.size()) < range->after;
  size_t at = 0;
  while (at < beside.after.size() && beside.after[at].values[column].text < text)
    ++at;
  if (at == beside.after.size())
    return afterToEnd ? std::optional<bool>(false) : std::nullopt;
  if (beside.after[at].values[column].text != text)
    return false;
  // Enough neighbours on either side for the window.
  const int afterAt = static_cast<int>(beside.after.size() - at - 1);
  if (afterAt < wanted() && !afterToEnd)
    return std::nullopt;
  const bool beforeToEnd = static_cast<int>(beside.before.size()) < range->before;
  std::vector<Row> before(std::make_move_iterator(beside.after.rend() - static_cast<std::ptrdiff_t>(at)),
                          std::make_move_iterator(beside.after.rend()));
  before.insert(before.end(), std::make_move_iterator(beside.before.begin()),
                std::make_move_iterator(beside.before.end()));
  std::vector<Row> after(std::make_move_iterator(beside.after.begin() + static_cast<std::ptrdiff_t>(at) + 1),
                         std::make_move_iterator(beside.after.end()));
  jumpTo(std::move(beside.after[at]));
  if (firstNumber)
    number_ = *firstNumber + static_cast<int64_t>(at);
  keepBeside(std::move(before), beforeToEnd, std::move(after), afterToEnd);
  return true;
}

void Cursor::lockAlong() {
  if (!readOnly() && current_)
    table_->lockAndReadAlong(current_->rowid);
}

bool Cursor::unlockToRecord(const Record &record) {
  forgetBeside();
  table_->unlockWithNext();
  bool found = false;
  try {
    found = gotoRecord(record);
  } catch (...) {
    table_->settle(); // the release waits for nothing more
    throw;
  }
  table_->settle();
  return found;
}
