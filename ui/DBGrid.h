#pragma once
#include <QAbstractScrollArea>

#include <memory>
#include <string>

class TDataSource;
class TDataSet;
class TField;
enum class TGridIndicator;

// A grid over a data set: one record per row, one field per column, an
// indicator column marking the current record, and in-place editing of the
// current cell. It holds only the records of its record window (its visible
// rows) and moves the data set's current record by keys, mouse and scroll bar.
class TDBGrid : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TDBGrid(QWidget *parent = nullptr);
  ~TDBGrid() override;

  void setDataSource(TDataSource *source);
  TDataSource *dataSource() const;
  void setReadOnly(bool readOnly);
  bool readOnly() const;
  // Stored columns bind by field name when the data set opens (a name matching no field gives empty
  // cells); with none, the grid makes one column per visible field of the data set, in field order.
  void addColumn(const std::string &fieldName, const std::string &title);

  // -- What the grid shows now ------------------------------------------
  int columnCount() const;
  std::string columnFieldName(int column) const;
  std::string columnTitle(int column) const;
  int columnWidth(int column) const;
  TField *columnField(int column) const; // nullptr when unbound
  int currentColumn() const;
  void setCurrentColumn(int column);
  int visibleRowCount() const;
  // The record window's row shown first, and what the indicator shows on a row on the screen.
  int firstShownRow() const;
  TGridIndicator rowIndicator(int shownRow) const;
  bool editorOpen() const;
  // The in-place editor while it is open, else nullptr.
  class QLineEdit *editor() const;

  // -- Geometry, in viewport coordinates ---------------------------------
  QRect cellRect(int row, int column) const; // row -1: the title row
  QRect indicatorRect(int row) const;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  friend struct Impl;
};
