#pragma once

// What a key asks of a data grid. The grid controller carries the commands
// out; the key map (GridKeyMap.h) says which key gives which.
enum class TGridCommand {
  None,         // the grid takes the key and does nothing
  PassToEditor, // the open editor handles the key itself
  TypeIntoCell, // opens the editor, which then gets the key
  PriorRecord,
  NextRecord, // at the end of the data: appends a new record
  TopRow,     // the record shown in the first row
  BottomRow,  // the record shown in the last row
  PriorPage,
  NextPage,
  FirstRecord,
  LastRecord,
  PriorColumn,
  NextColumn,
  FirstColumn,
  LastColumn,
  Home,      // first column, or first record in a grid of one column
  End,       // last column, or last record in a grid of one column
  PriorCell, // Shift+Tab: wraps to the prior record
  NextCell,  // Tab: wraps to the next record
  InsertRecord,
  DeleteRecord, // after asking
  Cancel,       // Esc: drops the cell's text, or else the record's changes
  Enter,        // opens the editor, or writes its text and closes it
  EditAtEnd,    // opens the editor with the caret after the text
};
