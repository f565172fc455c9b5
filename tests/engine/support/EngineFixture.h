#pragma once
#include "dbengine.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A started engine on a fresh database FIRMA, with helpers that read a
// cursor's records as texts ("NULL" for a blank value). Cursors and records
// made through it are closed at the end of the test.
class EngineFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  dbe_cursor *open(const char *table, dbe_open_mode mode = DBE_OPEN_READ_WRITE, const char *index = nullptr);
  void close(dbe_cursor *cursor);
  dbe_record *newRecord(dbe_cursor *cursor);
  // The current record's value of a column, as text.
  std::string value(dbe_cursor *cursor, int column);
  // The current record, its values joined by "|".
  std::string current(dbe_cursor *cursor);
  // Every record from the first, in the cursor's order.
  std::vector<std::string> all(dbe_cursor *cursor);
  // Sets a record's values from texts ("NULL" for blank) in column order.
  void fill(dbe_cursor *cursor, dbe_record *record, const std::vector<std::string> &values);
  int64_t number(dbe_cursor *cursor);
  int64_t count(dbe_cursor *cursor);
  // The context texts of the engine's last failure.
  std::vector<std::string> contexts();

  static std::string text(dbe_cursor *cursor, const dbe_record *record);

  TestDatabase db;
  const dbe_api &api = *dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
  dbe_database *database = nullptr;

private:
  std::vector<dbe_cursor *> cursors_;
  std::vector<dbe_record *> records_;
};
