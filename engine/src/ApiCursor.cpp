// The C interface's calls on a cursor: moves, reads, writes and bulk streams.
#include "ApiCalls.h"

using namespace api;

namespace {
// Opens a table and hands its cursor out as a handle the caller must give back to cursor_close.
// The handle keeps a reference to the database's engine, not a copy, so the engine must outlive
// the cursor. `*out` is cleared before anything can fail: once both pointers have passed the
// check, a failed open leaves null there and not an old handle.
dbe_result cursor_open(dbe_database *database, const char *table, dbe_open_mode mode, dbe_cursor **out) {
  // Without a handle there is no engine to keep an error in, so null arguments return the bare
  // code. Failures inside guarded also leave their details with the engine.
  if (!database || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  *out = nullptr;
  return guarded(database->engine, [&] {
    *out = new dbe_cursor{database->engine, database->database->open(orEmpty(table), mode)};
  });
}

// Deleting the handle destroys the Cursor too, through its unique_ptr; a null handle is allowed
// and does nothing.
void cursor_close(dbe_cursor *cursor) { delete cursor; }

int cursor_is_read_only(const dbe_cursor *cursor) { return cursor && cursor->cursor->readOnly() ? 1 : 0; }

int cursor_column_count(const dbe_cursor *cursor) {
  return cursor ? static_cast<int>(cursor->cursor->columns().size()) : 0;
}

// Fills `out` for one column, counted from 0. The two texts are pointers into the definition's own
// strings, so the caller frees nothing and must not keep them longer than the cursor.
dbe_result cursor_column(const dbe_cursor *cursor, int column, dbe_column_info *out) {
  if (!cursor || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const auto &columns = cursor->cursor->columns();
    // With 4 columns, 0 to 3 pass and 4 is refused. The check sits inside guarded so that the
    // engine also keeps the text "Column", which the early return above cannot do.
    if (column < 0 || column >= static_cast<int>(columns.size()))
      invalid("Column");
    const ColumnDef &def = columns[column];
    *out = {def.name.c_str(),         def.kind,      def.size,  def.required ? 1 : 0, def.readOnly ? 1 : 0,
            def.declaredType.c_str(), def.precision, def.scale, def.textExact ? 1 : 0};
  });
}

int cursor_index_count(const dbe_cursor *cursor) {
  return cursor ? static_cast<int>(cursor->cursor->indexes().size()) : 0;
}

// Works as cursor_column does, for indexes counted from 0. Besides the name, the array of column
// numbers is also handed out as a pointer into the definition, with its length beside it.
dbe_result cursor_index(const dbe_cursor *cursor, int index, dbe_index_info *out) {
  if (!cursor || !out)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const auto &indexes = cursor->cursor->indexes();
    if (index < 0 || index >= static_cast<int>(indexes.size()))
      invalid("Index");
    const IndexDef &def = indexes[index];
    *out = {def.name.c_str(), static_cast<int>(def.columns.size()), def.columns.data(), def.isDefault ? 1 : 0,
            def.unique ? 1 : 0};
  });
}

// The name goes on without orEmpty because Cursor::setIndex takes null and "" alike as a request
// for the default index. An unknown name throws there before the order is touched, so the cursor
// keeps its old one.
dbe_result cursor_set_index(dbe_cursor *cursor, const char *index) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->setIndex(index); });
}

// Writes a yes or no answer as 1 or 0, and lets callers pass null when they do not want it. It
// runs after the cursor's call has returned, so a call that throws leaves `*found` as it was.
void report(int *found, bool value) {
  if (found)
    *found = value ? 1 : 0;
}

// An empty table is no error: the result is DBE_OK with `*found` 0, and the cursor then has no
// current record.
dbe_result cursor_first(dbe_cursor *cursor, int *found) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->first()); });
}

dbe_result cursor_last(dbe_cursor *cursor, int *found) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->last()); });
}

// Moves n records, backward when n is negative, and reports the signed number really passed. With
// three records before the current one, n = -5 stops at the first record and gives -3, still with
// DBE_OK; without a current record it gives 0.
dbe_result cursor_move(dbe_cursor *cursor, int64_t n, int64_t *moved) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    int64_t passed = cursor->cursor->move(n);
    if (moved)
      *moved = passed;
  });
}

dbe_result cursor_goto_number(dbe_cursor *cursor, int64_t number, int *found) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->gotoNumber(number)); });
}

dbe_result cursor_goto_record(dbe_cursor *cursor, const dbe_record *record, int *found) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->gotoRecord(record->record)); });
}

// A null text is searched for as "". The column number is handed on as it is, with no range check
// at this level.
dbe_result cursor_locate(dbe_cursor *cursor, int column, const char *text, dbe_locate_mode mode, int *found) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->locate(column, orEmpty(text), mode)); });
}

// Numbers start at 1 in the current order; 0 means that there is no current record.
dbe_result cursor_number(dbe_cursor *cursor, int64_t *number) {
  if (!cursor || !number)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { *number = cursor->cursor->number(); });
}

dbe_result cursor_count(dbe_cursor *cursor, int64_t *count) {
  if (!cursor || !count)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { *count = cursor->cursor->count(); });
}

// Gives number and count from a single look at the table's change stamp, which spares the second
// look that separate calls to cursor_number and cursor_count would take.
dbe_result cursor_position(dbe_cursor *cursor, int64_t *number, int64_t *count) {
  if (!cursor || !number || !count)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->position(*number, *count); });
}

// Copies the current record as the last move read it, without going back to the table; with no
// current record it fails with DBE_ERR_NO_CURRENT_RECORD.
dbe_result cursor_read(dbe_cursor *cursor, dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->read(record->record); });
}

// Copies up to `count` neighbours of the current record, nearest first, into records the caller
// has already made; the cursor does not move. With count 10 and 4 rows left, records[0] to
// records[3] are filled, the other six keep their contents and `*fetched` is 4.
dbe_result cursor_fetch(dbe_cursor *cursor, int direction, int count, dbe_record **records, int *fetched) {
  if (!cursor || (count > 0 && !records) || (direction != 1 && direction != -1))
    return DBE_ERR_INVALID_ARGUMENT;
  // Set first, so that a failed call reads as no rows.
  if (fetched)
    *fetched = 0;
  return guarded(cursor->engine, [&] {
    // All slots are checked before the first row is copied, so a missing record cannot leave the
    // array half filled.
    for (int i = 0; i < count; ++i)
      if (!records[i])
        invalid("Records");
    auto rows = cursor->cursor->fetch(direction > 0 ? Direction::Forward : Direction::Backward, count);
    for (size_t i = 0; i < rows.size(); ++i)
      records[i]->record.assign(rows[i]);
    if (fetched)
      *fetched = static_cast<int>(rows.size());
  });
}

dbe_result cursor_lock(dbe_cursor *cursor, dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->lock(record->record); });
}

dbe_result cursor_unlock(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->unlock(); });
}

dbe_result cursor_modify(dbe_cursor *cursor, const dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->modify(record->record); });
}

dbe_result cursor_insert(dbe_cursor *cursor, const dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->insert(record->record); });
}

dbe_result cursor_delete(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->remove(); });
}

dbe_result cursor_begin(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->begin(); });
}

dbe_result cursor_commit(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->commit(); });
}

dbe_result cursor_rollback(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->rollback(); });
}

// Visits rows through one record that is overwritten for each row and gone when the call returns.
// The visitor must copy what it wants to keep and must not hold on to the pointer.
dbe_result cursor_read_all(dbe_cursor *cursor, int (*visit)(void *context, const dbe_record *record),
                           void *context) {
  if (!cursor || !visit)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    // Built once from the cursor's columns, ahead of the pass, so that each row only needs an
    // assign.
    dbe_record record{cursor->engine, Record(cursor->cursor->columns())};
    cursor->cursor->readAll([&](const Row &row) {
      record.record.assign(row);
      return visit(context, &record) != 0;
    });
  });
}

// The total is written only after removeAll has returned; on failure `*removed` keeps its old
// value.
dbe_result cursor_remove_all(dbe_cursor *cursor, int64_t *removed) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const int64_t count = cursor->cursor->removeAll();
    if (removed)
      *removed = count;
  });
}

// Starts a bulk stream, which cursor_bulk_put feeds and cursor_bulk_end closes with the totals. A
// negative match_column means no matching, and `given` is then ignored. Otherwise `given` is null
// or holds one int for every column of the cursor, since the loop reads that many.
dbe_result cursor_bulk_begin(dbe_cursor *cursor, int match_column, const int *given) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const auto &columns = cursor->cursor->columns();
    std::optional<BulkMatch> match;
    if (match_column >= 0) {
      if (match_column >= static_cast<int>(columns.size()))
        invalid("Column");
      // Every column starts as given, which is what a null `given` leaves in place. For three
      // columns, {1, 0, 1} turns only the middle one off.
      match = BulkMatch{match_column, std::vector<bool>(columns.size(), true)};
      for (size_t i = 0; given && i < columns.size(); ++i)
        match->given[i] = given[i] != 0;
    }
    // Reached only when the column number was good, so a refused call starts no stream.
    cursor->cursor->bulkBegin(std::move(match));
  });
}

dbe_result cursor_bulk_put(dbe_cursor *cursor, const dbe_record *record) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->bulkPut(record->record); });
}

// Either total may be left out by passing null; the stream is ended all the same.
dbe_result cursor_bulk_end(dbe_cursor *cursor, int64_t *added, int64_t *updated) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] {
    const BulkTotals totals = cursor->cursor->bulkEnd();
    if (added)
      *added = totals.added;
    if (updated)
      *updated = totals.updated;
  });
}

int64_t cursor_bulk_failed(const dbe_cursor *cursor) { return cursor ? cursor->cursor->bulkFailed() : 0; }

// A null follower is allowed and passed on as null, while a cursor cannot follow itself. Failures
// are kept in the leader's engine, even if the follower was opened through another one.
dbe_result cursor_follow(dbe_cursor *leader, int leader_column, dbe_cursor *follower, int follower_column) {
  if (!leader || leader == follower)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(leader->engine, [&] {
    leader->cursor->follow(leader_column, follower ? follower->cursor.get() : nullptr, follower_column);
  });
}

dbe_result cursor_unlock_to_record(dbe_cursor *cursor, const dbe_record *record, int *found) {
  if (!cursor || !record)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { report(found, cursor->cursor->unlockToRecord(record->record)); });
}

dbe_result cursor_lock_along(dbe_cursor *cursor) {
  if (!cursor)
    return DBE_ERR_INVALID_ARGUMENT;
  return guarded(cursor->engine, [&] { cursor->cursor->lockAlong(); });
}
} // namespace

namespace api {
// The calls above are local to this source, so callers reach them only through these entries. A
// new call needs its line here, or its entry stays as the caller of this function left it. The
// compiler checks each signature against the table's.
void addCursorCalls(dbe_api &api) {
  api.cursor_open = cursor_open;
  api.cursor_close = cursor_close;
  api.cursor_is_read_only = cursor_is_read_only;
  api.cursor_column_count = cursor_column_count;
  api.cursor_column = cursor_column;
  api.cursor_index_count = cursor_index_count;
  api.cursor_index = cursor_index;
  api.cursor_set_index = cursor_set_index;
  api.cursor_first = cursor_first;
  api.cursor_last = cursor_last;
  api.cursor_move = cursor_move;
  api.cursor_goto_number = cursor_goto_number;
  api.cursor_goto_record = cursor_goto_record;
  api.cursor_locate = cursor_locate;
  api.cursor_number = cursor_number;
  api.cursor_count = cursor_count;
  api.cursor_read = cursor_read;
  api.cursor_fetch = cursor_fetch;
  api.cursor_lock = cursor_lock;
  api.cursor_unlock = cursor_unlock;
  api.cursor_modify = cursor_modify;
  api.cursor_insert = cursor_insert;
  api.cursor_delete = cursor_delete;
  api.cursor_begin = cursor_begin;
  api.cursor_commit = cursor_commit;
  api.cursor_rollback = cursor_rollback;
  api.cursor_position = cursor_position;
  api.cursor_read_all = cursor_read_all;
  api.cursor_remove_all = cursor_remove_all;
  api.cursor_bulk_begin = cursor_bulk_begin;
  api.cursor_bulk_put = cursor_bulk_put;
  api.cursor_bulk_end = cursor_bulk_end;
  api.cursor_bulk_failed = cursor_bulk_failed;
  api.cursor_follow = cursor_follow;
  api.cursor_unlock_to_record = cursor_unlock_to_record;
  api.cursor_lock_along = cursor_lock_along;
}
} // namespace api
