#pragma once
#include "data/Value.h"

#include <cstdint>
#include <vector>

// A record's values by column number.
using TRecord = std::vector<TValue>;

// Where a record window reads: the record at the storage's position, and
// its neighbours. Neither call moves the position.
class TRecordSource {
public:
  virtual ~TRecordSource() = default;
  // The record at the position; false when the position stands on no record.
  virtual bool readCurrent(TRecord &record) = 0;
  // Up to count records after (direction 1) or before (-1) the position, nearest first.
  virtual std::vector<TRecord> fetchBeside(int direction, int count) = 0;
};

// The records a data set holds around its current record: as many as its
// controls show, with the current one at currentRow(). Nothing else of the
// data is held.
class TRecordWindow {
public:
  explicit TRecordWindow(TRecordSource &source) : source_(source) {}

  int count() const { return static_cast<int>(rows_.size()); }
  bool empty() const { return rows_.empty(); }
  int currentRow() const { return currentRow_; }
  const TRecord &row(int index) const { return rows_.at(index); }
  TRecord &current() { return rows_.at(currentRow_); }
  const TRecord &current() const { return rows_.at(currentRow_); }
  void clear();

  // Reads the window of `size` around the source's position again, the
  // current record at `row` (fewer rows above when fewer records precede
  // it, more when fewer follow).
  void refill(int row, int size);

  // After the position moved by `passed` records: keeps the rows still in
  // view and reads those that scroll in. False when the records in between
  // were found changed by another program (the window was read anew and
  // record numbers are no longer known).
  bool scroll(std::int64_t passed, int size);

  // A new blank record: in place of the current row, pushing the rows below
  // down (the last falls out beyond size), or after all others.
  void insertBlank(TRecord blank, int size);
  void appendBlank(TRecord blank);
  // Drops rows beyond size, keeping the current one.
  void shrink(int size);

private:
  TRecordSource &source_;
  std::vector<TRecord> rows_;
  int currentRow_ = 0;
};
