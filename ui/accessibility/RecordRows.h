#pragma once

class TDataSet;

// Where a data set's record window stands among all its records, for a
// screen reader that numbers rows from the first record of the table: the
// table row of the window's first record and the number of rows, a record
// being inserted counted at its place. Where the engine cannot tell the
// current record's number, rows are numbered from the window's first record
// and only the window counts.
struct TRecordRows {
  int first = 0;
  int count = 0;

  static TRecordRows of(TDataSet &dataSet);
  // The window row of a table row; -1 outside the window.
  int windowRow(const TDataSet &dataSet, int row) const;
};
