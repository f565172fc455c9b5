// A cursor and its follower: what one move needs of two tables in one round trip.
#include "Cursor.h"

#include "EngineError.h"

#include <algorithm>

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
  const bool leads = !order_.empty() && order_.front() == column;
  if (!leads || columns().at(column).kind != DBE_KIND_STRING || !wantsNeighbours() || text.empty())
    return;
  Place place;
  place.rowid = INT64_MIN;
  place.key.assign(order_.size(), Value::blank());
  place.key.front() = Value::ofText(text);
  const std::optional<PositionSketch::Span> span = sketch_.sampleAtOrBefore(place);
  std::optional<CountFrom> countFrom;
  if (span)
    countFrom = CountFrom{span->from.place, std::min(span->rows, PositionSketch::kLongestWalk)};
  table_->fetchBesideAlong(order_, place, wanted(), place, 1 + wanted(), countFrom ? &*countFrom : nullptr);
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
