#pragma once
#include "data/Field.h"
#include "ui/GridColumns.h"
#include "ui/GridCommand.h"
#include "ui/GridDataLink.h"
#include "ui/GridScrollBar.h"

#include <string>

class TDataSet;
class TDataSource;

// The in-place editor as the grid controller sees it.
class TGridEditorPort {
public:
  virtual ~TGridEditorPort() = default;
  // Shows the editor over the current cell with the text.
  virtual void open(const std::string &text, int maxLength, TAlignment alignment) = 0;
  // Gives it the focus with all of its text selected, or the caret at the end.
  virtual void focus(bool selectAll) = 0;
  // Hides it; the focus it had stays in the grid.
  virtual void close() = 0;
  virtual std::string text() const = 0;
  // Shows another text, all of it selected when the editor has the focus.
  virtual void replaceText(const std::string &text) = 0;
};

// The grid as the controller sees it: its geometry, its view and the question it asks.
class TGridViewPort {
public:
  virtual ~TGridViewPort() = default;
  virtual int visibleRows() const = 0;
  virtual int columnWidth(int column) const = 0; // 0 for a column too narrow to show
  virtual void showColumn(int column) = 0;       // scrolls it into view
  // Shows the data set again: scroll bars, record window, editor place, paint.
  virtual void refresh() = 0;
  virtual void repaint() = 0;
  virtual bool confirmDelete() = 0;
  // Takes the focus for a field's control on a post's request; false when it may not.
  virtual bool takeFocus() = 0;
  virtual bool hasFocusWithin() const = 0; // the grid's or its editor's
};

// What a data grid does, without the widget: the current column, the
// in-place editor's state, and the key, mouse and scroll-bar commands on the
// data set of its data source. The widget paints what this says and forwards
// its events here.
class TGridController {
public:
  TGridController(TGridViewPort &view, TGridEditorPort &editor);
  ~TGridController();
  TGridController(const TGridController &) = delete;
  TGridController &operator=(const TGridController &) = delete;

  void setDataSource(TDataSource *source);
  TDataSource *dataSource() const { return link_.dataSource(); }
  TDataSet *dataSet() const;
  void setReadOnly(bool readOnly);
  bool readOnly() const { return readOnly_; }
  TGridColumns &columns() { return columns_; }
  const TGridColumns &columns() const { return columns_; }
  void addColumn(const std::string &fieldName, const std::string &title);

  // -- State -------------------------------------------------------------
  int currentColumn() const { return currentColumn_; }
  TField *field(int column) const;
  bool editorOpen() const { return editorOpen_; }
  // The window rows shown: the first one, how many hold records, and the
  // current record's row on the screen.
  int firstRow() const;
  int shownRows() const;
  int currentRow() const;
  // Sizes the record window to the rows that fit and keeps the current record in view.
  void fitWindow(int rows);

  // -- Commands ----------------------------------------------------------
  void run(TGridCommand command);
  void setColumn(int column);
  void openEditor(bool selectAll);
  // The editor's test before a change of its text: the typed characters must
  // suit the field (else a beep) and the cell must be open for change, which
  // puts the data set in edit mode.
  bool mayChange(const std::u32string &typed);
  // Whether the current cell may be changed at all (grid, data set, column and field allow it), asking
  // nothing.
  bool mayModifyCell() const;
  // Writes a changed cell text into its field; a refused text stays in the cell.
  void writeCell();
  void closeEditor();
  void moveBy(int distance);
  // A press in a data row: on the indicator (column -1) it moves to that
  // record; on a cell it moves there, and a left press on the current cell
  // opens the editor.
  void pressRecord(int row, int column, bool leftButton);
  void moveColumn(int from, int to);
  void scrollBar(const TRecordBarMove &move);
  TGridRows rows() const { return {currentRow(), shownRows(), view_.visibleRows()}; }
  // The focus left the grid for another control: an untouched new record is
  // dropped, a changed cell written (which throws when the field refuses the text).
  void focusLeft();

private:
  bool inserting() const;
  bool recordChanged() const;
  bool canEditData() const;
  bool columnReadOnly(int column) const;
  bool isTabStop(int column) const;
  TField *currentField() const { return field(currentColumn_); }
  std::string fieldEditText() const;
  void bindColumns();
  void reloadEditor();
  void leaveCell();
  void first();
  void last();
  bool up();
  bool down();
  bool newRecordAtEnd() const;
  void stepColumn(int step);
  void tab(bool backward);
  void insertRecord();
  void deleteRecord();
  void cancel();
  void enter();
  void goToNumber(std::int64_t number);

  // The data set's notifications.
  void activeChanged();
  void dataSetChanged();
  void scrolled();
  void stateChanged();
  void fieldChanged(TField *field);
  bool focusRequest(TField *field);

  TGridViewPort &view_;
  TGridEditorPort &editor_;
  TGridDataLink link_;
  TGridColumns columns_;
  bool readOnly_ = false;
  int currentColumn_ = 0;
  bool editorOpen_ = false;
  bool cellModified_ = false; // the editor's text differs from its field and is not written yet
  bool appended_ = false;     // the pending new record was appended here, at the end of the data
  int topRow_ = 0;            // the window row shown first
};
