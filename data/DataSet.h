#pragma once
#include "data/Field.h"
#include "data/RecordWindow.h"
#include "data/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDataSource;

enum class TDataSetState { Inactive, Browse, Edit, Insert };

struct TLocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false; // prefix match
};

// A data set: an ordered set of records with one current record, a window of
// neighbouring records that its controls show, a state (inactive, browse,
// edit, insert) and the operations that move, add, change, save, abandon and
// delete records. Every move first saves a changed pending record or abandons
// an unchanged one. The storage behind it is a subclass's (TTable).
//
// Its fields are owned by it: persistent fields are made before it opens
// (new TStringField(table) ...); without them, opening makes one field per
// column and closing drops them.
class TDataSet : private TRecordSource {
public:
  virtual ~TDataSet(); // closes without posting
  TDataSet(const TDataSet &) = delete;
  TDataSet &operator=(const TDataSet &) = delete;

  // Component name, the beginning of its messages ("Table2: ").
  const std::string &name() const { return name_; }
  void setName(const std::string &n) { name_ = n; }

  // -- Opening ---------------------------------------------------------
  void open();
  void close(); // no posting; pending changes are lost
  bool active() const { return state_ != TDataSetState::Inactive; }
  void setActive(bool a) { a ? open() : close(); }
  TDataSetState state() const { return state_; }
  bool canModify() const;

  // -- Fields ----------------------------------------------------------
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  TField *field(int index) const { return fields_.at(index); }
  TField *findField(const std::string &fieldName) const;   // ignoring case; nullptr
  TField *fieldByName(const std::string &fieldName) const; // throws "Table2: Field 'x' not found"
  // Changes the field order (a grid column dragged in the lower grid). It
  // tells no link: the caller shows the new order itself.
  void moveField(TField *field, int newIndex);

  // -- Moving ----------------------------------------------------------
  void first();
  void last();
  void next() { moveBy(1); }
  void prior() { moveBy(-1); }
  int moveBy(int distance); // records actually passed, with the sign
  bool bof() const { return bof_; }
  bool eof() const { return eof_; }
  bool isEmpty() const;
  // Record number of the current record from 1; -1 while inserting or when unknown.
  std::int64_t recNo() const;
  bool setRecNo(std::int64_t number); // false: no record of that number (the position stays)
  std::int64_t recordCount() const;   // -1 when the engine cannot tell
  // Both at once, as one question to the storage. While an operation (a
  // move, an edit, a post...) tells its links what it did, the storage is
  // asked once and every link that asks gets that answer; at any other
  // time each question asks the storage, which notices another program's
  // change.
  struct TPosition {
    std::int64_t recNo = -1, recordCount = -1;
  };
  TPosition position() const;
  // While inserting, the new record's place among all records: its number
  // (counting it) and the record count with it; {-1, -1} in any other state
  // or when the engine cannot tell. Asks the storage each time.
  TPosition insertPosition() const;
  bool locate(const std::string &fieldName, const TValue &value, TLocateOptions options);
  // A lookup of this data set's records in another (a lookup box): right
  // after each move, follower locates the record whose followerField equals
  // field's value. The storage may read that along with the move. nullptr
  // ends it.
  virtual void setFollower(const TField *field, TDataSet *follower, const TField *followerField) {
    (void)field, (void)follower, (void)followerField;
  }

  // -- Editing ---------------------------------------------------------
  void insert();
  void append();
  void edit();
  // An edit that will most likely follow the next operation of another data
  // set (a search in a lookup box): the storage may take the record's lock
  // along with that operation. dropPreparedEdit lets it go when the edit
  // does not come.
  void prepareEdit();
  void dropPreparedEdit();
  virtual void post();
  virtual void cancel();
  void deleteRecord();
  void checkBrowseMode(); // save or abandon pending
  bool modified() const { return modified_; }

  // -- The record window ------------------------------------------------
  // How many records are held now (0 on an empty data set); the current one
  // stands at currentRow(). The size wanted is the largest that the data
  // source's links ask for (at least 1).
  int windowCount() const;
  int currentRow() const;
  // While it lives, the fields read the window's row instead of the current
  // record (for drawing a grid).
  class ActiveRowScope {
  public:
    ActiveRowScope(TDataSet &dataSet, int row);
    ~ActiveRowScope();
    ActiveRowScope(const ActiveRowScope &) = delete;
    ActiveRowScope &operator=(const ActiveRowScope &) = delete;

  private:
    TDataSet &dataSet_;
    int previous_;
  };
  // Whether a window row is the record being inserted (the indicator's glyph).
  bool rowIsNew(int row) const;

  // -- Links, for TField, TDataSource and TDataLink ------------------------
  const TValue &fieldValue(const TField &field) const;
  void setFieldValue(TField &field, TValue value); // edit or insert state only
  void registerField(TField *field);
  void unregisterField(TField *field);
  void attachDataSource(TDataSource *source);
  void detachDataSource(TDataSource *source);
  void windowSizeChanged();

protected:
  TDataSet();

  // -- The storage a subclass provides ------------------------------------
  // A record's values by column number. The storage keeps a position (its
  // cursor) that stands on the current record whenever one is stored there;
  // while a new record is composed it stays on the record that was current.
  using TRow = TRecord;
  struct TColumnDef {
    std::string name;
    TFieldKind kind = TFieldKind::Unknown;
    int size = 0;
    bool required = false, readOnly = false;
    int precision = 0, scale = -1; // fixed point: digits, decimals (-1: not declared)
  };
  // A subclass closes (close()) in its own destructor, while its storage exists.
  virtual void openStorage() = 0;
  // Whether the storage stands on its first record once opened: then the
  // opening reads it no second time.
  virtual bool storageOpensAtFirst() const { return false; }
  virtual void closeStorage() = 0; // ends an edit lock with it
  virtual std::vector<TColumnDef> storageColumns() const = 0;
  virtual bool storageCanModify() const = 0;
  // Moves; false when there is no record to go to (the position stays).
  virtual bool storageFirst() = 0;
  virtual bool storageLast() = 0;
  virtual std::int64_t storageMove(std::int64_t distance) = 0; // records passed
  virtual bool storageGotoNumber(std::int64_t number) = 0;
  // Whether the position stands on the record last read as the current one
  // (after a jump that went nowhere); false when the storage cannot tell.
  virtual bool storageOnCurrentRecord() { return false; }
  virtual bool storageLocate(int column, const std::string &text, TLocateOptions options) = 0;
  // The current record, read again; false when the position stands on no record.
  virtual bool storageRead(TRow &row) = 0;
  // Reads the current record again from the stored table, where another
  // program may have changed it; when that program removed it, the record
  // now in its place is current. Storage that keeps no copy of its records
  // has nothing to read again.
  virtual void storageReread() {}
  // Ends the edit's lock, then reads the current record again, as one.
  virtual void storageUnlockAndReread() {
    storageUnlock();
    storageReread();
  }
  // Up to count records after (direction 1) or before (-1) the current one, nearest first.
  virtual std::vector<TRow> storageFetch(int direction, int count) = 0;
  virtual std::int64_t storageRecNo() = 0;
  virtual std::int64_t storageRecordCount() const = 0;
  // Both, by one question (-1 for what the storage cannot tell).
  virtual TPosition storagePosition() = 0;
  // Writing: lock re-reads the current record into row; modify stores over
  // the locked record and unlocks; insert adds. Both stand on the stored record.
  virtual void storageLock(TRow &row) = 0;
  // The lock and read of storageLock, sent along with another data set's
  // next read where the storage can; storageUnlock lets it go.
  virtual void storageLockAlong() {}
  virtual void storageUnlock() = 0;
  virtual void storageModify(const TRow &row) = 0;
  virtual void storageInsert(const TRow &row) = 0;
  // Removes the current record and stands on the one after it (before it when it was the last).
  virtual void storageDelete() = 0;

  // Re-reads the window around the storage's position, keeping the current
  // row, and tells the links (after the order changed, say).
  void resync();
  // "<name>: <text>" as EDatabaseError.
  [[noreturn]] void raiseError(const std::string &text) const;

private:
  void checkActive() const;
  void setState(TDataSetState state);
  void makeDefaultFields();
  void bindFields();
  void unbindFields();
  void dropDefaultFields();
  void deleteFields();
  int windowSizeWanted() const;
  int middleRow() const { return (windowSizeWanted() - 1) / 2; }
  // The window read again around the storage's position, the current record at row.
  void refill(int row);
  // The window as it is read: through the storage.
  bool readCurrent(TRow &row) override { return storageRead(row); }
  std::vector<TRow> fetchBeside(int direction, int count) override { return storageFetch(direction, count); }
  void readFirst(bool positioned = false);
  void requireFields();
  void beginInsert(bool append);
  // Tells the links that the current record moved and how far the window's
  // first row went: from its old record number, or by a known distance.
  void notifyMoved(std::int64_t oldFirst);
  void notifyScrolled(std::int64_t distance);
  std::int64_t firstRecNo() const;
  template <typename Notify> void notify(Notify &&notification);
  // Tells the links what an operation did, once its moves are all made:
  // from then to its end, the position is asked of the storage once.
  template <typename Notify> void tell(Notify &&notification);
  // One operation of the data set, from its first move to the last link
  // told of it. An operation that a link starts while it is told is one of
  // its own, and the position is asked again after it.
  class Operation {
  public:
    explicit Operation(TDataSet &dataSet);
    ~Operation();
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

  private:
    TDataSet &dataSet_;
    enum Phase { None, Moving, Telling } outer_;
    friend class TDataSet;
  };

  std::string name_;
  TDataSetState state_ = TDataSetState::Inactive;
  std::vector<TField *> fields_;
  std::vector<TDataSource *> sources_;
  bool bof_ = false, eof_ = false, modified_ = false;
  bool defaultFields_ = false; // made at open from the columns, dropped at close
  TRecordWindow window_{*this};
  int activeRow_ = -1; // ActiveRowScope's row; -1: the current one
  int columnCount_ = 0;
  // The current record's number; -1 without one, kRecNoUnknown after a jump
  // until recNo() asks the storage.
  static constexpr std::int64_t kRecNoUnknown = -2;
  mutable std::int64_t recNo_ = -1;
  // What cancel restores after an insert or append.
  struct InsertOrigin {
    bool append = false;
    int row = 0;
    bool wasEmpty = false, bof = false, eof = false;
  } insertOrigin_;
  Operation::Phase phase_ = Operation::None;
  mutable std::optional<TPosition> told_; // the position asked while telling
};
