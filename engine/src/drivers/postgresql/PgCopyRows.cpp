#include "drivers/postgresql/PgCopyRows.h"

#include "drivers/postgresql/PgConnection.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// Rows a hand-over carries, and the batches the reader may be ahead: enough
// that neither side waits for the other's every row, few enough to hold.
constexpr size_t kBatchRows = 512;
constexpr size_t kBatchesAhead = 4;

// Rows of the stream; kept with their values' room when visited, for the
// reader to fill again.
struct Batch {
  std::vector<Row> rows;
  size_t size = 0;
};

// What the two threads share, under its mutex.
class Handover {
public:
  // The reader's side. A full batch for the caller, waiting while the
  // caller is far enough behind; false when the caller wants no more.
  bool give(Batch &batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || full_.size() < kBatchesAhead; });
    if (stopped_)
      return false;
    full_.push_back(std::move(batch));
    batch = Batch{};
    if (!spare_.empty()) {
      batch = std::move(spare_.back());
      batch.size = 0;
      spare_.pop_back();
    }
    changed_.notify_all();
    return true;
  }
  void end(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    ended_ = true;
    failure_ = failure;
    changed_.notify_all();
  }

  // The caller's side. The next batch; false when the stream has ended
  // (failure then tells how, none for a whole stream).
  bool take(Batch &batch, std::exception_ptr &failure) {
    std::unique_lock lock(mutex_);
    if (!batch.rows.empty()) {
      spare_.push_back(std::move(batch));
      batch = Batch{};
    }
    changed_.wait(lock, [&] { return !full_.empty() || ended_; });
    if (full_.empty()) {
      failure = failure_;
      return false;
    }
    batch = std::move(full_.front());
    full_.pop_front();
    changed_.notify_all();
    return true;
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> full_;
  std::vector<Batch> spare_;
  bool stopped_ = false; // the caller wants no more
  bool ended_ = false;   // the reader is done
  std::exception_ptr failure_;
};

// The reading thread, told to stop and waited for however the caller leaves.
class Reader {
public:
  Reader(Handover &handover, std::function<void()> read) : handover_(handover), thread_(std::move(read)) {}
  ~Reader() {
    handover_.stop();
    thread_.join();
  }
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;

private:
  Handover &handover_;
  std::thread thread_;
};
} // namespace

void pgCopyRows(PgConnection &connection, const std::string &copy,
                const std::function<void(const char *line, size_t size, Row &row)> &parse,
                const std::function<bool(const Row &row)> &visit) {
  Handover handover;
  std::exception_ptr failure;
  {
    Reader reader(handover, [&] {
      Batch batch;
      bool more = true;
      std::exception_ptr readFailure;
      try {
        connection.copyOut(copy, [&](const char *line, size_t size) {
          if (batch.size == batch.rows.size())
            batch.rows.emplace_back();
          parse(line, size, batch.rows[batch.size]);
          if (++batch.size == kBatchRows)
            more = handover.give(batch);
          return more;
        });
      } catch (...) {
        readFailure = std::current_exception();
      }
      // The rows read before the stream ended, a failure too.
      if (more && batch.size > 0)
        handover.give(batch);
      handover.end(readFailure);
    });
    Batch batch;
    while (handover.take(batch, failure))
      for (size_t i = 0; i < batch.size; ++i)
        if (!visit(batch.rows[i]))
          return; // the reader stops at its next hand-over
  }
  if (failure)
    std::rethrow_exception(failure);
}
