#pragma once
#include "data/Field.h"
#include "data/Value.h"
#include "dbengine.h"

#include <string>
#include <utility>
#include <vector>

// What the table data set and the admin command share about the engine: its
// handles held by owners that free them, the descriptions a cursor gives,
// and the one conversion between field values and engine values. Failures
// are thrown by the default session (EDBEngineError with the engine's text).

// Owns one engine handle and frees it through the engine's function table.
template <typename Handle, auto Free> class EngineHandle {
public:
  EngineHandle() = default;
  ~EngineHandle() { reset(); }
  EngineHandle(EngineHandle &&other) noexcept
      : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}
  EngineHandle &operator=(EngineHandle &&other) noexcept {
    if (this != &other) {
      reset();
      api_ = other.api_;
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  Handle *get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Where an engine call that makes a handle writes it (the old one is freed
  // first). After a failed call, abandon() what the call may have left there.
  Handle **receive(const dbe_api &api) {
    reset();
    api_ = &api;
    return &handle_;
  }
  void reset() {
    if (handle_)
      (api_->*Free)(std::exchange(handle_, nullptr));
  }
  // Lets go without freeing: once the engine is shut down its handles are gone with it.
  void abandon() { handle_ = nullptr; }

private:
  const dbe_api *api_ = nullptr;
  Handle *handle_ = nullptr;
};

using EngineCursor = EngineHandle<dbe_cursor, &dbe_api::cursor_close>;
using EngineRecord = EngineHandle<dbe_record, &dbe_api::record_free>;

// A new record buffer of the cursor's columns.
EngineRecord newEngineRecord(dbe_cursor *cursor);
// The cursor's column and index descriptions (names never null); they live
// as long as the cursor.
std::vector<dbe_column_info> engineColumns(const dbe_cursor *cursor);
std::vector<dbe_index_info> engineIndexes(const dbe_cursor *cursor);

// The field value of a value read from a column of that kind.
TValue fieldValueOf(const dbe_value &value, TFieldKind kind);
// The engine value that stores a field value; a text points into value.
dbe_value engineValueOf(const TValue &value);
