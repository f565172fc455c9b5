#pragma once
#include "data/EngineCursor.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One table of a database opened through the default session's engine, with
// one record buffer: what the admin command reads and writes. Every engine
// failure is thrown as EDBEngineError with the engine's text. The column and
// index descriptions live as long as the object.
class EngineTable {
public:
  EngineTable(const std::string &database, const std::string &table, dbe_open_mode mode);

  // The table's file.
  const std::string &file() const { return file_; }
  const std::vector<dbe_column_info> &columns() const { return columns_; }
  std::vector<dbe_index_info> indexes() const { return engineIndexes(cursor_.get()); }
  std::int64_t recordCount();

  // Bulk work, whose round trips to a server do not grow with the records.
  // Each record in the table's order, first to last, as one moment: visit
  // reads it by value(record, column) while it runs.
  void forEach(const std::function<void(const dbe_record *record)> &visit);
  dbe_value value(const dbe_record *record, int column) const;
  // Removes every record; how many there were.
  std::int64_t removeAll();
  // A stream of records inside the transaction: begin with no key column
  // adds each, with one stores each over the given columns of the record of
  // the same key (or adds it); put takes values by column (blank for a
  // column not given; read-only columns are left to the engine), the
  // program's or the engine's (as another table's record holds them). A
  // failure of put or end may be about an earlier record: failedRecord
  // names it (from 1, 0 for none).
  struct Totals {
    std::int64_t added = 0, updated = 0;
  };
  void bulkBegin(int keyColumn = -1, const std::vector<bool> &given = {});
  void bulkPut(const std::vector<TValue> &values);
  void bulkPutValues(const std::vector<dbe_value> &values);
  Totals bulkEnd();
  std::int64_t failedRecord() const;

  void begin();
  void commit();
  void rollback(); // never throws: it runs while another failure is on its way

private:
  void check(dbe_result result) const;
  // The values into the record buffer, read-only columns left to the engine.
  void fill(const std::vector<dbe_value> &values);

  dbe_database *database_; // owned by the session
  const dbe_api &api_;
  EngineCursor cursor_;
  EngineRecord record_;
  std::vector<dbe_column_info> columns_;
  std::string file_;
};
