/*
 * Keeps the record numbers of sampled rows in one order of a table and works out other numbers
 * from them. request starts a scan on another thread; ready, which the lookups go through, takes
 * over its result once it is finished and still matches the current generation. From then on
 * inserted and removed shift the sample numbers along with the cursor's own writes. A change that
 * can't be followed ends in drop, after which lookups return nothing until a new request has been
 * served.
 */
#include "PositionSketch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {
// A walk from a place to the sample before it passes at most about k keys;
// one that passes this many finds the samples too far apart (many own
// inserts in one stretch, sampled rows deleted) and has them built again.
constexpr int64_t kLongestWalk = 4 * PositionSketch::kSpacing;

// A key packed: each value a kind byte (blank, whole, floating, text) and
// its bytes, a text's after its length.
enum class Packed : char { Blank, Integer, Number, Text };

template <class T> void appendBytes(std::string &out, const T &value) {
  out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// Copies through memcpy because a value may begin at any offset in the buffer, aligned or not, and
// moves at past it for the next read.
template <class T> T readBytes(const std::string &in, size_t &at) {
  T value;
  std::memcpy(&value, in.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

// The kind byte follows from what the value holds, not from its column, so a floating 0 is packed
// as a whole 0. Neither the number of values nor an end mark is written: unpack has to be told the
// column count. A blank followed by the whole number 7 takes 1 + 9 = 10 bytes.
void pack(std::string &out, const Values &key) {
  for (const Value &value : key) {
    if (value.null) {
      out += static_cast<char>(Packed::Blank);
    } else if (!value.text.empty()) {
      out += static_cast<char>(Packed::Text);
      appendBytes(out, value.text.size());
      out += value.text;
    } else if (value.number != 0) {
      out += static_cast<char>(Packed::Number);
      appendBytes(out, value.number);
    } else {
      out += static_cast<char>(Packed::Integer);
      appendBytes(out, value.integer);
    }
  }
}

// Which of two values of a column comes first in an order: a negative
// number, 0 or a positive one.
int compareValues(const Value &a, const Value &b, dbe_kind kind) {
  // With a blank and b not, this gives 0 - 1 = -1, so blanks come first; two blanks are equal.
  if (a.null || b.null)
    return static_cast<int>(b.null) - static_cast<int>(a.null);
  switch (carrierOf(kind)) {
  case Carrier::Integer: return (a.integer > b.integer) - (a.integer < b.integer);
  case Carrier::Number: return (a.number > b.number) - (a.number < b.number);
  case Carrier::Text: break;
  }
  return a.text.compare(b.text); // by bytes, as unsigned characters
}

Values unpack(const std::string &in, size_t at, size_t columns) {
  Values key(columns);
  for (Value &value : key) {
    switch (static_cast<Packed>(in[at++])) {
    case Packed::Blank: break;
    case Packed::Integer: value = Value::ofInteger(readBytes<int64_t>(in, at)); break;
    case Packed::Number: value = Value::ofNumber(readBytes<double>(in, at)); break;
    case Packed::Text: {
      const auto length = readBytes<size_t>(in, at);
      value = Value::ofText(in.substr(at, length));
      at += length;
      break;
    }
    }
  }
  return key;
}
} // namespace

PositionSketch::PositionSketch(TableDriver &table) : table_(table) {}

PositionSketch::~PositionSketch() { stopBuild(); }

void PositionSketch::setOrder(const Order &order) {
  // A build under way reads the old order, so it is stopped before the order changes. The
  // unavailable mark goes too, as it was earned by the old order.
  drop();
  order_ = order;
  unavailable_ = false;
}

void PositionSketch::drop() {
  ++generation_;
  built_ = false;
  total_ = 0;
  samples_.clear();
  keys_.clear();
  byRowid_.clear();
  stopBuild();
}

void PositionSketch::stopBuild() {
  if (!pending_.valid())
    return;
  // Has to be set before the future is replaced: a future from std::async blocks until its thread
  // ends, which without the flag would mean the whole scan.
  stop_->store(true, std::memory_order_relaxed);
  pending_ = {}; // waits for the scan to notice
  stop_.reset();
}

void PositionSketch::hold(bool held) {
  held_ = held;
  if (held)
    drop();
}

void PositionSketch::request() {
  if (held_ || unavailable_ || built_ || pending_.valid())
    return;
  std::unique_ptr<OrderScan> scanner = table_.scanOrder(order_);
  if (!scanner) {
    unavailable_ = true;
    return;
  }
  stop_ = std::make_shared<std::atomic<bool>>(false);
  try {
    // The thread gets its own scanner, a copy of the generation and a share of the stop flag, and
    // scan is static, so it touches no member of the sketch and needs no lock.
    pending_ = std::async(std::launch::async, [scanner = std::move(scanner), generation = generation_,
                                               stop = stop_] { return scan(*scanner, generation, *stop); });
  } catch (const std::system_error &) {
    // No thread to be had: the numbers are counted without a sketch.
    stop_.reset();
    unavailable_ = true;
  }
}

PositionSketch::Build PositionSketch::scan(OrderScan &scan, uint64_t generation,
                                           const std::atomic<bool> &stop) {
  Build build;
  build.generation = generation;
  try {
    scan.forEach([&](const Place &place) {
      if (stop.load(std::memory_order_relaxed))
        return false;
      // Totals of 0, 256 and 512 hit this, so the samples get the numbers 1, 257 and 513. The
      // first row is thus sampled in every build that has rows.
      if (build.total % kSpacing == 0) {
        build.samples.push_back({build.total + 1, place.rowid, build.keys.size()});
        pack(build.keys, place.key);
      }
      ++build.total;
      return true;
    });
    // A scan cut short by the flag ends without an error too; ready must not take its partial
    // total for the record count.
    build.complete = !stop.load(std::memory_order_relaxed);
  } catch (...) {
    build.failed = true;
  }
  return build;
}

bool PositionSketch::ready() {
  if (built_)
    return true;
  // A wait of zero seconds only polls, so a lookup never blocks on the scan.
  if (!pending_.valid() || pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  Build build = pending_.get();
  stop_.reset();
  if (build.failed)
    unavailable_ = true;
  // The generation differs when this cursor wrote during the scan, which may or may not have seen
  // that write. The result is thrown away, and as get() emptied the future, the next request can
  // start over.
  if (!build.complete || build.generation != generation_)
    return false;
  samples_ = std::move(build.samples);
  keys_ = std::move(build.keys);
  total_ = build.total;
  built_ = true;
  indexSamples();
  return true;
}

// Entries hold indexes into samples_, so this must run again whenever a sample is removed. A mere
// change of numbers leaves it valid.
void PositionSketch::indexSamples() {
  byRowid_.clear();
  byRowid_.reserve(samples_.size());
  for (size_t i = 0; i < samples_.size(); ++i)
    byRowid_.emplace_back(samples_[i].rowid, i);
  std::sort(byRowid_.begin(), byRowid_.end());
}

const PositionSketch::Sample *PositionSketch::sampleAt(int64_t rowid) const {
  // Index 0 makes the least pair possible for this row id, so the search lands on the row's entry
  // if there is one.
  auto found = std::lower_bound(byRowid_.begin(), byRowid_.end(), std::make_pair(rowid, size_t{0}));
  return found != byRowid_.end() && found->first == rowid ? &samples_[found->second] : nullptr;
}

Place PositionSketch::placeOf(const Sample &sample) const {
  return {unpack(keys_, sample.key, order_.size()), sample.rowid};
}

bool PositionSketch::after(const Sample &sample, const Place &place) const {
  const Values key = unpack(keys_, sample.key, order_.size());
  for (size_t i = 0; i < order_.size(); ++i)
    if (int order = compareValues(key[i], place.key[i], table_.columns().at(order_[i]).kind); order != 0)
      return order > 0;
  return sample.rowid > place.rowid;
}

std::optional<PositionSketch::Span> PositionSketch::sampleAtOrBefore(const Place &place) {
  if (!ready() || place.key.size() != order_.size())
    return std::nullopt;
  // The binary search relies on samples_ standing in the table's order, which the scan delivers
  // and later shifts keep.
  auto firstAfter = std::partition_point(samples_.begin(), samples_.end(),
                                         [&](const Sample &sample) { return !after(sample, place); });
  if (firstAfter == samples_.begin())
    return std::nullopt;
  const Sample &sample = *std::prev(firstAfter);
  // With samples at 1 and 257 and a total of 300, a place at 260 gives the sample 257 and 301 -
  // 257 = 44 rows.
  const int64_t next = firstAfter == samples_.end() ? total_ + 1 : firstAfter->number;
  return Span{{sample.number, placeOf(sample)}, next - sample.number};
}

std::optional<int64_t> PositionSketch::sampledNumber(const Place &place) {
  if (!ready())
    return std::nullopt;
  // The row id alone isn't enough: a place with the same row but another key stands elsewhere in
  // the order, so the number doesn't apply to it.
  if (const Sample *sample = sampleAt(place.rowid); sample && placeOf(*sample).key == place.key)
    return sample->number;
  return std::nullopt;
}

std::optional<int64_t> PositionSketch::numberOf(const Place &place) {
  if (std::optional<int64_t> sampled = sampledNumber(place))
    return sampled;
  if (!ready())
    return std::nullopt;
  int64_t steps = 0;
  std::optional<int64_t> sampled;
  // Walks back from the place until a sampled row turns up. From record 260 it passes 259, 258 and
  // 257, so 3 steps are added to the sample's 257.
  int64_t passed = table_.walkKeys(order_, &place, Direction::Backward, kLongestWalk, [&](int64_t rowid) {
    ++steps;
    const Sample *sample = sampleAt(rowid);
    if (!sample)
      return true;
    sampled = sample->number;
    return false;
  });
  if (sampled)
    return *sampled + steps;
  if (passed < kLongestWalk)
    return passed + 1; // the walk reached the first record
  // Forgetting everything lets the next request build evenly spaced samples again.
  drop();
  return std::nullopt;
}

std::optional<int64_t> PositionSketch::count() {
  if (!ready())
    return std::nullopt;
  return total_;
}

std::optional<PositionSketch::Anchor> PositionSketch::anchorNear(int64_t number) {
  if (!ready() || samples_.empty())
    return std::nullopt;
  auto after = std::lower_bound(samples_.begin(), samples_.end(), number,
                                [](const Sample &sample, int64_t n) { return sample.number < n; });
  // For 300 the candidates are 257 and 513, and 43 < 213 picks 257. A tie, as for 385, goes to the
  // later sample, and a number past the last sample gets the last one.
  auto nearest = after;
  if (after == samples_.end() ||
      (after != samples_.begin() && number - std::prev(after)->number < after->number - number))
    nearest = std::prev(after);
  return Anchor{nearest->number, placeOf(*nearest)};
}

PositionSketch::Bracket PositionSketch::bracket(int64_t number) {
  Bracket bracket;
  if (!ready() || samples_.empty())
    return bracket;
  auto after = std::lower_bound(samples_.begin(), samples_.end(), number,
                                [](const Sample &sample, int64_t n) { return sample.number < n; });
  if (after != samples_.end())
    bracket.atOrAfter = Anchor{after->number, placeOf(*after)};
  if (after != samples_.end() && after->number == number)
    bracket.atOrBefore = bracket.atOrAfter;
  else if (after != samples_.begin())
    bracket.atOrBefore = Anchor{std::prev(after)->number, placeOf(*std::prev(after))};
  return bracket;
}

void PositionSketch::shiftFrom(int64_t number, int64_t by) {
  auto from = std::lower_bound(samples_.begin(), samples_.end(), number,
                               [](const Sample &sample, int64_t n) { return sample.number < n; });
  for (; from != samples_.end(); ++from)
    from->number += by;
}

// The generation rises even when nothing is built, so that a scan under way is not taken over. The
// number is worked out before the shift, from samples ahead of the place, which the new row
// doesn't move. The row that had this number and those after it then move up by one.
std::optional<int64_t> PositionSketch::inserted(const Place &place, std::optional<int64_t> number) {
  ++generation_;
  if (!built_)
    return std::nullopt;
  if (!number)
    number = numberOf(place);
  if (!number)
    return std::nullopt;
  shiftFrom(*number, +1);
  ++total_;
  return number;
}

void PositionSketch::removed(int64_t rowid, std::optional<int64_t> number) {
  ++generation_;
  if (!built_)
    return;
  // Without the number there is no telling which samples stand after the row, so none can be kept.
  if (!number) {
    drop();
    return;
  }
  // Taking away row 257 erases its sample, and the one at 513 becomes 512. The packed key stays in
  // keys_, since cutting it out would upset the offsets of the others.
  if (const Sample *sample = sampleAt(rowid)) {
    samples_.erase(samples_.begin() + (sample - samples_.data()));
    indexSamples();
  }
  shiftFrom(*number + 1, -1);
  --total_;
}
