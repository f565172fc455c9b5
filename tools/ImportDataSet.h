#pragma once
#include "data/DataSet.h"
#include "tools/EngineTable.h"

// A data set whose only storage is adding new records to an engine table.
// The import composes each record through the fields the table's columns
// make, with the texts and rules a user meets when typing (append, set
// text, post), so a value is accepted or refused exactly as in the program.
class ImportDataSet : public TDataSet {
public:
  explicit ImportDataSet(EngineTable &table);
  ~ImportDataSet() override;

protected:
  void openStorage() override {}
  void closeStorage() override {}
  std::vector<TColumnDef> storageColumns() const override;
  bool storageCanModify() const override { return true; }
  // Nothing is read back: the data set stays empty between two records.
  bool storageFirst() override { return false; }
  bool storageLast() override { return false; }
  std::int64_t storageMove(std::int64_t) override { return 0; }
  bool storageGotoNumber(std::int64_t) override { return false; }
  bool storageLocate(int, const std::string &, TLocateOptions) override { return false; }
  bool storageRead(TRow &) override { return false; }
  std::vector<TRow> storageFetch(int, int) override { return {}; }
  std::int64_t storageRecNo() override { return -1; }
  std::int64_t storageRecordCount() const override { return 0; }
  void storageLock(TRow &) override { refuse(); }
  void storageUnlock() override {}
  void storageModify(const TRow &) override { refuse(); }
  void storageInsert(const TRow &row) override;
  void storageDelete() override { refuse(); }

private:
  [[noreturn]] void refuse() const;
  EngineTable &table_;
};
