#pragma once
#include "Driver.h"
#include "Value.h"
#include "dbengine.h"

#include <optional>
#include <vector>

// A record laid out for a cursor's columns: its values, and the stored
// record it was read from (row id and values as read), which gives its
// place in every order of the table.
class Record {
public:
  explicit Record(const std::vector<ColumnDef> &columns);

  const Values &values() const { return values_; }
  const std::optional<Row> &readFrom() const { return readFrom_; }

  // Takes a stored record's values and place.
  void assign(const Row &row);
  void copyFrom(const Record &other); // DBE_ERR_INVALID_ARGUMENT for another layout
  void clear();

  dbe_value get(int column) const;
  // Checks the value against the column's kind and size (DBE_ERR_VALUE).
  void set(int column, const dbe_value &value);
  bool samePlace(const Record &other) const;

private:
  const ColumnDef &column(int number) const;
  const std::vector<ColumnDef> *columns_;
  Values values_;
  std::optional<Row> readFrom_;
  Value given_; // a value being set, checked before it takes its place
};
