// A cursor's bulk work: whole tables read, emptied and written as streams.
#include "Cursor.h"
#include "EngineError.h"

// Reads a table through in place, or empties and fills it, after which the cursor stands on no
// record. A stream runs from bulkBegin through bulkPut to bulkEnd, and what the cursor cached is
// dropped at both its ends.
void Cursor::readAll(const std::function<bool(const Row &)> &visit) {
  forgetBeside();
  table_->readAll(order_, visit);
}

int64_t Cursor::removeAll() {
  checkWritable();
  const int64_t removed = table_->removeAll();
  forgetAfterBulk();
  return removed;
}

void Cursor::bulkBegin(std::optional<BulkMatch> match) {
  checkWritable();
  bulk_.reset();
  bulkRecords_ = 0;
  bulkFailed_ = 0;
  forgetAfterBulk();
  bulk_ = table_->bulkWriter(match);
}

void Cursor::bulkPut(const Record &record) {
  if (!bulk_)
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "No stream of records was begun");
  ++bulkRecords_;
  // Set before the check, which may throw: a third record refused there leaves 3. Once it passes,
  // only a BulkRecordError names a record.
  bulkFailed_ = bulkRecords_;
  checkRequired(record);
  bulkFailed_ = 0;
  try {
    bulk_->put(record.values());
  } catch (const BulkRecordError &error) {
    bulkFailed_ = error.record();
    throw;
  }
}

BulkTotals Cursor::bulkEnd() {
  if (!bulk_)
    throw EngineError(DBE_ERR_INVALID_ARGUMENT, "No stream of records was begun");
  // Taken out first, so that the stream is gone even when finish throws.
  std::unique_ptr<BulkWriter> stream = std::move(bulk_);
  forgetAfterBulk();
  try {
    return stream->finish();
  } catch (const BulkRecordError &error) {
    bulkFailed_ = error.record();
    throw;
  }
}

void Cursor::forgetAfterBulk() {
  forgetBeside();
  forgetEnds();
  count_.reset();
  number_.reset();
  current_.reset();
  sketch_.drop();
}
