#pragma once
#include "Driver.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A sparse map of one order of a table: every k-th row with its record
// number, so that the number of any place, and the place of any number,
// cost a walk of at most about k keys by the index from the nearest sample.
// A sample keeps its two numbers and the key of its place packed into one
// buffer shared by all, so that ten million records take some 2 MB of
// samples (as whole places, 9 MB), and a place starts a walk without a read.
// It is built by one scan of the order on a connection of its own on
// another thread, kept exact through this cursor's own inserts and deletes,
// and dropped when the table changed otherwise (the caller's change stamp),
// a transaction is open, or a build went stale. Until it is ready it
// answers nothing and the caller counts by other means.
class PositionSketch {
public:
  explicit PositionSketch(TableDriver &table);
  ~PositionSketch(); // waits for a build under way to stop
  PositionSketch(const PositionSketch &) = delete;
  PositionSketch &operator=(const PositionSketch &) = delete;

  // Every k-th place is sampled.
  static constexpr int64_t kSpacing = 256;
  // A walk from a place to the sample before it passes at most about k
  // keys; one that passes this many finds the samples too far apart (many
  // own inserts in one stretch, sampled rows deleted) and has them built again.
  static constexpr int64_t kLongestWalk = 4 * kSpacing;

  void setOrder(const Order &order);
  // Forgets the samples and any build under way.
  void drop();
  // Starts a build unless one is ready, under way or not possible.
  void request();
  // While held (a transaction is open) nothing is built or kept.
  void hold(bool held);

  // The record number of a place in the order; none without samples.
  std::optional<int64_t> numberOf(const Place &place);
  // The same for a sampled place only, which costs no read: the first row
  // of the order, say, whose place no sample stands before.
  std::optional<int64_t> sampledNumber(const Place &place);
  // The record count; none without samples.
  std::optional<int64_t> count();

  // A known place near a record number: its number and place.
  struct Anchor {
    int64_t number;
    Place place;
  };
  std::optional<Anchor> anchorNear(int64_t number);
  // The samples on either side of a record number, at it or beyond it; none
  // past an end, or without samples.
  struct Bracket {
    std::optional<Anchor> atOrBefore, atOrAfter;
  };
  Bracket bracket(int64_t number);
  // The last sample at or before a place, to count from in the read that
  // reaches the place, and how many rows stand from it to the next sample
  // (or the end): no more lie between it and the place. The places are
  // compared here as the storage orders them (blanks first, text by its
  // bytes, numbers by value, then the row id), which a storage's own
  // collation may contradict now and then: the count finds out. None
  // without samples.
  struct Span {
    Anchor from;
    int64_t rows;
  };
  std::optional<Span> sampleAtOrBefore(const Place &place);

  // This cursor's own writes: a row now standing at place, of a number
  // counted already or else worked out (given back, when known); a row of a
  // known number taken away.
  std::optional<int64_t> inserted(const Place &place, std::optional<int64_t> number);
  void removed(int64_t rowid, std::optional<int64_t> number);

private:
  struct Sample {
    int64_t number;
    int64_t rowid;
    size_t key; // where its key begins in the packed keys
  };
  struct Build {
    uint64_t generation = 0;
    bool complete = false;
    bool failed = false;
    int64_t total = 0;
    std::vector<Sample> samples;
    std::string keys;
  };
  static Build scan(OrderScan &scan, uint64_t generation, const std::atomic<bool> &stop);
  bool ready();
  void indexSamples();
  // The sample at a row, or none.
  const Sample *sampleAt(int64_t rowid) const;
  Place placeOf(const Sample &sample) const;
  // Whether a sample stands after a place in the order.
  bool after(const Sample &sample, const Place &place) const;
  void shiftFrom(int64_t number, int64_t by);
  void stopBuild();

  TableDriver &table_;
  Order order_;
  bool held_ = false;
  bool unavailable_ = false; // a build failed: none again for this order
  bool built_ = false;
  int64_t total_ = 0;
  std::vector<Sample> samples_;                     // by number
  std::string keys_;                                // the samples' keys, packed (a removed sample's stay)
  std::vector<std::pair<int64_t, size_t>> byRowid_; // sorted: each sample's row and its index
  // Each change here makes a build under way stale.
  uint64_t generation_ = 0;
  std::future<Build> pending_;
  std::shared_ptr<std::atomic<bool>> stop_;
};
