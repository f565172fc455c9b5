/*
 * Batches records that store the same columns, flushing when the columns change, the batch fills
 * or finish is called; a failed batch is retried record by record.
 */
#include "drivers/sqlite/SqliteBulkWriter.h"

#include "EngineError.h"
#include "drivers/sqlite/SqliteTable.h"

#include <utility>

void SqliteBulkWriter::put(const Values &values) {
  table_.storedColumns(values, next_);
  if (count_ > 0 && next_ != stored_)
    flush();
  if (count_ == 0) {
    stored_.swap(next_);
    rowsAtOnce_ = table_.rowsAtOnce(stored_);
  }
  // Slots outlive a flush and are overwritten, so the vector grows only past its earlier peak.
  if (count_ == waiting_.size())
    waiting_.emplace_back();
  waiting_[count_++] = values;
  ++records_;
  if (count_ == rowsAtOnce_)
    flush();
}

BulkTotals SqliteBulkWriter::finish() {
  flush();
  return totals_;
}

void SqliteBulkWriter::flush() {
  if (count_ == 0)
    return;
  // Numbers start at 1: with records_ at 10 and three waiting, the batch begins at 8.
  const int64_t first = records_ - static_cast<int64_t>(count_) + 1;
  // Zeroed before inserting, so after a throw no later flush adds these records again.
  const size_t count = std::exchange(count_, 0);
  const bool inTransaction = table_.inTransaction();
  try {
    table_.insertRows(waiting_, count, stored_);
    totals_.added += static_cast<int64_t>(count);
    return;
  } catch (const EngineError &error) {
    // A failure that ended the transaction took every record along.
    if (inTransaction && !table_.inTransaction())
      throw BulkRecordError(error, first);
  }
  for (size_t i = 0; i < count; ++i) {
    try {
      table_.insert(waiting_[i]);
    } catch (const EngineError &error) {
      throw BulkRecordError(error, first + static_cast<int64_t>(i));
    }
    ++totals_.added;
  }
}
