// A cursor's writes, each under its record's lock, and its transactions.
#include "Cursor.h"

#include "EngineError.h"

namespace {

// Whether two values read the same in a column: the text another program
// stored in a number column, which comes along with the number, is no part
// of what the caller can change.
bool sameReading(Value a, Value b, dbe_kind kind) {
  if (carrierOf(kind) != Carrier::Text)
    a.text.clear(), b.text.clear();
  return a == b;
}
} // namespace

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
  forgetEnds();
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
  forgetEnds();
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
  forgetEnds();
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
  forgetEnds();
  table_->commit();
  sketch_.hold(false);
}

void Cursor::rollback() {
  forgetBeside();
  forgetEnds();
  bulk_.reset(); // a stream that did not end is given up first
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
