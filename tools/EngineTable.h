#pragma once
#include "data/EngineCursor.h"

#include <cstdint>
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

  // Moves to the first record, or on by one; false when there is none.
  bool first();
  bool next();
  // Reads the current record into the buffer.
  void read();
  dbe_value value(int column) const;

  // Adds a record of these values by column (blank for a column not given;
  // read-only columns are left to the engine).
  void insert(const std::vector<TValue> &values);
  // The same with the engine's values, as another table's record holds them.
  void insertValues(const std::vector<dbe_value> &values);
  // Moves to the first record whose column holds exactly text; false when none.
  bool locate(int column, const std::string &text);
  // Stores the given columns of values over the current record (locked first).
  void modify(const std::vector<TValue> &values, const std::vector<bool> &given);
  // Deletes the current record, as last read.
  void deleteCurrent();

  void begin();
  void commit();
  void rollback(); // never throws: it runs while another failure is on its way

private:
  void check(dbe_result result) const;

  dbe_database *database_; // owned by the session
  const dbe_api &api_;
  EngineCursor cursor_;
  EngineRecord record_;
  std::vector<dbe_column_info> columns_;
  std::string file_;
};
