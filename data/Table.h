#pragma once
#include "data/DataSet.h"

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

private:
  std::string databaseName_, tableName_, indexName_;
  bool readOnly_ = false, openedReadOnly_ = false;
  // engine cursor and record buffers: see Table.cpp
};
