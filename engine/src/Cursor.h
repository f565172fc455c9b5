#pragma once
#include "Driver.h"
#include "PositionSketch.h"
#include "Record.h"
#include "dbengine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// One open table in the order of one of its indexes, and the current
// record in it. The position is the current record's key and row id, never
// an offset, so moves cost what the rows passed cost. Record number and
// count are cached: moves keep them up to date, another program's change to
// the table (seen through the table's change stamp) or a jump drops them.
// A position sketch of the order answers record numbers after a jump and
// finds the record of a number without counting from the first.
class Cursor {
public:
  explicit Cursor(std::unique_ptr<TableDriver> table);

  bool readOnly() const { return table_->readOnly(); }
  const std::vector<ColumnDef> &columns() const { return table_->columns(); }
  const std::vector<IndexDef> &indexes() const { return table_->indexes(); }
  // NULL or "" for the default index; DBE_ERR_INDEX_NOT_FOUND.
  void setIndex(const char *name);

  bool first();
  bool last();
  int64_t move(int64_t n);
  bool gotoNumber(int64_t number);
  bool gotoRecord(const Record &record);
  bool locate(int column, const std::string &text, dbe_locate_mode mode);
  int64_t number(); // 0 when the cursor stands on no record
  int64_t count();
  void position(int64_t &number, int64_t &count);

  void read(Record &record);
  std::vector<Row> fetch(Direction direction, int count);

  void lock(Record &record);
  void unlock() {
    forgetBeside();
    table_->unlockRecord();
  }
  // lock's lock and read, sent along with another table's next round trip.
  void lockAlong();
  // unlock, then gotoRecord, the lock's release sent along with the read.
  bool unlockToRecord(const Record &record);
  // A follower (a lookup of this table's records in another table) locates,
  // right after a move of this cursor, the first record whose followerColumn
  // equals the reached record's column: when that record is known before the
  // move, the follower's window there is read along with the move. nullptr
  // ends it; closing either cursor ends it.
  void follow(int column, Cursor *follower, int followerColumn);
  ~Cursor();
  Cursor(const Cursor &) = delete;
  Cursor &operator=(const Cursor &) = delete;
  void modify(const Record &record);
  void insert(const Record &record);
  void remove();
  void begin();
  void commit();
  void rollback();

  // Bulk work, whose round trips to a server do not grow with the records
  // (CursorBulk.cpp). Every record in the order, first to last, as one
  // moment, until visit returns false; the position stays.
  void readAll(const std::function<bool(const Row &)> &visit);
  // Removes every record; how many there were.
  int64_t removeAll();
  // A stream of records into the table, checked as insert checks them,
  // inside the caller's transaction; no match adds each. A failure of put or
  // end may be about an earlier record: bulkFailed names it. A rollback gives
  // up a stream that did not end.
  void bulkBegin(std::optional<BulkMatch> match);
  void bulkPut(const Record &record);
  BulkTotals bulkEnd();
  // The record of the stream (from 1) its last failure was about; 0 for none.
  int64_t bulkFailed() const { return bulkFailed_; }

private:
  // What the cursor knew of the table's records, which bulk work rewrote.
  void forgetAfterBulk();
  Place placeOf(const Row &row) const;
  const Row &current() const; // DBE_ERR_NO_CURRENT_RECORD
  void jumpTo(std::optional<Row> row);
  // The rows beside the current one, read with it so that a window around
  // it costs no further round trip: on each side one more than fetch was
  // ever asked for on either (a window at an end of the order is read from
  // one side only, so the other side's need is the same; a page move passes
  // the whole window, and its record is then known), and whether the order
  // ends there. Every operation but a fetch, a read or a question for number
  // or count forgets them, so that none answers for longer than the jump
  // that read them.
  struct Neighbours {
    std::vector<Row> rows;
    bool toEnd = false;
  };
  void keepBeside(std::vector<Row> before, bool beforeToEnd, std::vector<Row> after, bool afterToEnd);
  // Whether the neighbours kept are those of the current record as it reads now.
  bool besideCurrent() const;
  // The neighbour steps away in a direction, when known.
  const Row *besideAt(Direction direction, int64_t steps) const;
  // A short move on a server, reading the rows ahead of the record reached
  // along with it: the next move's record is known before it is made.
  int64_t moveReadingAhead(Direction direction, int64_t steps);
  // The neighbours read with an end of the order.
  int wantedAtAnEnd();
  // The ends as last read no longer stand for the numbers 1 and the count
  // once the table changed.
  void forgetEnds() { ends_[0].reset(), ends_[1].reset(); }
  // The rows from an end of the order, the end remembered (ends_).
  std::vector<Row> endRows(Direction direction, int count);
  void forgetBeside() { besideOf_.reset(); }
  int wanted() const { return wanted_; }
  // Whether a window around the record was ever asked for: else a record is read alone.
  bool wantsNeighbours() const { return wanted_ > 0; }
  // The rows beside a place read in one round trip and, when asked for,
  // counted along with them from the sketch's nearest sample, the record
  // number of the first row after afterPlace: none without a sample near enough.
  Beside readBeside(const Place &beforePlace, int before, const Place &afterPlace, int after,
                    std::optional<int64_t> *numberAfter);
  // The sketch's sample to count from in a read that reaches a place, where
  // a read is a round trip.
  struct Counting {
    std::optional<PositionSketch::Span> span;
    std::optional<CountFrom> from;
    // from as the table's reads take it: nullptr for none.
    const CountFrom *countFrom() const { return from ? &*from : nullptr; }
  };
  Counting countingTo(const Place &afterPlace);
  std::optional<int64_t> numberOfFirstAfter(const Counting &counting, const Beside &beside);
  // The place before every row whose leading value is at least the text.
  Place placeAtLeast(const std::string &text) const;
  // The window of a jump to the first row of the order at or after a
  // leading text value: the rows around it and its record number.
  struct Window {
    std::string text;
    Beside beside;
    std::optional<int64_t> number;
  };
  Window windowAtLeast(const std::string &text);
  // A jump to the first row of the order at or after a leading text value,
  // with its neighbours; false when there is none (exact: none equal to it).
  bool jumpAtLeast(int column, const std::string &text, bool exact) {
    return jumpInto(windowAtLeast(text), column, exact);
  }
  bool jumpInto(Window window, int column, bool exact);
  // A prefix located by the index, the seeks on a server that may end the
  // search reading the window of the jump, so that the last such window
  // serves the jump when it holds the spelling found.
  bool jumpToPrefix(int column, const std::string &prefix);
  bool jumpToNumber(int64_t number); // by the numbers known now
  bool jumpNear(int64_t number, const Place &known, int64_t distance);
  // A record read again, with its neighbours when it stands where expected,
  // and then, when the read could count it, its record number.
  std::optional<Row> readWithNeighbours(int64_t rowid, const Place &expected,
                                        std::optional<int64_t> *number = nullptr);
  // The record now in the place of a record that is gone: the next, or the
  // previous when it was the last; none when the table is empty.
  void settleAt(const Place &place);
  // Drops number and count when another program changed the table.
  void forgetCountsIfChanged(ChangeStamp stamp);
  // Number and count as the cache holds them, or worked out when it does not.
  int64_t numberAsKnown();
  int64_t countAsKnown();
  void checkWritable() const;
  void checkRequired(const Record &record) const;
  // Runs a write with the record's lock, taken for the moment when not held.
  template <class Write> void withLock(int64_t rowid, Write write);
  bool scanForPrefix(int column, const std::string &prefix);
  [[noreturn]] void fail(int code) const; // with the table's location
  // Before a move that reaches a known row: the follower's window at its
  // value, read along with the move's round trip.
  void leadTo(const Row &reached);
  // The window that an exact locate of a text would read, asked of the
  // table to read along with another table's next round trip.
  void readAlongLocate(int column, const std::string &text);
  // Before a jump to a record number whose record is not known: the
  // follower's rows over the values between the samples around it, read
  // along with the jump, among which its locate then finds its record.
  void leadAround(int64_t number);
  // Whether an exact locate of the column jumps with the window around its
  // record (jumpAtLeast): the read a follower can send along.
  bool locatesByWindow(int column) const;
  void readAlongRange(int column, const std::string &low, const std::string &high);
  // An exact locate answered from those rows: none when they cannot tell.
  std::optional<bool> locateInRange(int column, const std::string &text);
  struct RangeAlong {
    int column = -1;
    std::string low, high;
    Place place;
    int before = 0, after = 0;
    Counting counting;
  };
  std::optional<RangeAlong> rangeAlong_;
  // The place of a locate's read sent along without a sample to count
  // from: the read that takes it asks the same, though the sketch finished since.
  std::optional<Place> sentUnsketched_;
  void unfollow();

  std::unique_ptr<TableDriver> table_;
  Order order_;
  std::optional<Row> current_;
  std::optional<int64_t> number_;
  std::optional<int64_t> count_;
  ChangeStamp stamp_;
  std::optional<Row> besideOf_; // the row the neighbours are of
  Neighbours beside_[2];        // after, before
  int wanted_ = 0;
  // The opening's reads of an end (the constructor's, and the caller's
  // first after choosing an order) that read a first window before any was asked for.
  int openingReads_ = 2;
  // How many changes by others were seen, and how many when the last jump read its record.
  uint64_t changesSeen_ = 0;
  uint64_t changesSeenAtJump_ = UINT64_MAX;
  // The first and the last row of the order as last read, forgotten with
  // the counts: where Ctrl+Home and Ctrl+End will most likely go, and the
  // places of the numbers 1 and the count for a jump to a number near them.
  std::optional<Row> ends_[2];
  struct Follower {
    Cursor *cursor = nullptr;
    int column = -1, followerColumn = -1;
  };
  Follower follower_;
  std::vector<Cursor *> leaders_;    // the cursors this one follows
  PositionSketch sketch_;            // after table_: stops its build before the table closes
  std::unique_ptr<BulkWriter> bulk_; // last: given up before the table closes
  int64_t bulkRecords_ = 0;
  int64_t bulkFailed_ = 0;
};
