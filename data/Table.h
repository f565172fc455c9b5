#pragma once
#include "data/DataSet.h"

#include <memory>
#include <string>
#include <vector>

struct TIndexDef {
  std::string name;
  std::vector<std::string> fields;
  bool isDefault = false;
  bool unique = false;
};

// A data set over one table of the engine, opened shared through the default
// session: for reading and writing, or for reading only when the engine
// answers that the table can only be read. Ordered by the index IndexName,
// or by the default index without one.
class TTable : public TDataSet {
public:
  TTable();
  ~TTable() override;

  const std::string &databaseName() const { return databaseName_; }
  void setDatabaseName(const std::string &n) { databaseName_ = n; }
  const std::string &tableName() const { return tableName_; }
  void setTableName(const std::string &n) { tableName_ = n; }
  const std::string &indexName() const { return indexName_; }
  void setIndexName(const std::string &n); // switches the order when open
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool r) { readOnly_ = r; }
  // The table could be opened only for reading.
  bool openedReadOnly() const { return openedReadOnly_; }
  std::vector<TIndexDef> indexDefs() const;
  // Only another table of the same database follows: its reads travel with this one's.
  void setFollower(const TField *field, TDataSet *follower, const TField *followerField) override;

protected:
  void openStorage() override;
  // The engine opens a cursor on the first record of its default order.
  bool storageOpensAtFirst() const override { return indexName_.empty(); }
  void closeStorage() override;
  std::vector<TColumnDef> storageColumns() const override { return columns_; }
  bool storageCanModify() const override { return !readOnly_ && !openedReadOnly_; }
  bool storageFirst() override;
  bool storageLast() override;
  std::int64_t storageMove(std::int64_t distance) override;
  bool storageGotoNumber(std::int64_t number) override;
  bool storageOnCurrentRecord() override;
  bool storageLocate(int column, const std::string &text, TLocateOptions options) override;
  bool storageRead(TRow &row) override;
  void storageReread() override;
  void storageUnlockAndReread() override;
  std::vector<TRow> storageFetch(int direction, int count) override;
  std::int64_t storageRecNo() override;
  std::int64_t storageRecordCount() const override;
  TPosition storagePosition() override;
  void storageLock(TRow &row) override;
  void storageLockAlong() override;
  void storageUnlock() override;
  void storageModify(const TRow &row) override;
  void storageInsert(const TRow &row) override;
  void storageDelete() override;

private:
  struct Handles; // the engine's cursor and record buffers, kept out of this header
  void check(int result) const;
  void readColumns();

  std::string databaseName_, tableName_, indexName_;
  bool readOnly_ = false, openedReadOnly_ = false;
  std::vector<TColumnDef> columns_;
  std::unique_ptr<Handles> h_;
};
