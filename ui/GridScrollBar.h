#pragma once
#include <QAbstractSlider>

#include <cstdint>

// The vertical scroll bar of a data grid stands for the record numbers, not
// for pixels: it is shown from two records on, spans the record numbers plus
// one page less a row (a bar's maximum is the top of its last page, so the
// thumb reaches the bottom at the last record), and its thumb stands at the
// current record's number when that is known.
struct TRecordBar {
  bool shown = false;
  int minimum = 1, maximum = 1, pageStep = 1;
  int value = 0; // 0: leave the thumb where it is
};
TRecordBar recordBar(std::int64_t recordCount, int visibleRows, std::int64_t recNo);

// What an action on the bar does to the current record: the arrows move one
// row past the rows shown, the trough a page, the ends to the first or last
// record, and a thumb let go goes to the record of its number.
struct TRecordBarMove {
  enum Kind { None, By, First, Last, ToNumber } kind = None;
  std::int64_t amount = 0; // the distance, or the record number
};
struct TGridRows {
  int current = 0; // the current record's row on the screen
  int shown = 0;   // rows showing records
  int visible = 1; // rows that fit
};
TRecordBarMove recordBarMove(QAbstractSlider::SliderAction action, int thumb, bool thumbHeld, TGridRows rows,
                             std::int64_t recordCount);
