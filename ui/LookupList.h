#pragma once
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

class TDataSet;
class TField;

// What the drop-down list of a lookup combo box asks of its combo box.
class TLookupListOwner {
public:
  virtual ~TLookupListOwner() = default;
  virtual TDataSet *listDataSet() const = 0; // nullptr while the list's data set is closed
  virtual TField *listField() const = 0;
  // Whether moving and choosing in the list may change the record now.
  virtual bool canChoose() const = 0;
  // The mouse was released in the list: choose the highlighted record and close.
  virtual void listChose() = 0;
  // The mouse was released outside the list after pressing in it: close without choosing.
  virtual void listDismissed() = 0;
};

// The drop-down list of a lookup combo box: a pop-up window that never takes
// the activation or the focus. It shows the rows of its data set's record
// window (a few records around the current one, fetched as it moves) and
// highlights the current record once the user has moved to it. The mouse
// moves the highlight; dragging beyond its edges scrolls it.
class TLookupList : public QWidget {
public:
  explicit TLookupList(TLookupListOwner &owner);

  int rowHeight() const;
  int rowCount() const { return rows_; }
  // Rows shown; the height follows from it.
  void setRowCount(int rows);
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  TDataSet *dataSet() const { return owner_.listDataSet(); }
  TField *field() const { return owner_.listField(); }
  // The window row shown first, how many rows are shown, and where a shown row is.
  int firstShownRow() const;
  int shownRows() const;
  QRect rowRect(int shownRow) const;

  // Moves the data set's current record and highlights it.
  void moveHighlight(int distance);
  void highlightFirst();
  void highlightLast();

  // The list's own type-ahead prefix, cleared by presses and moves in it.
  std::u32string &searchPrefix() { return prefix_; }

  // Mouse tracking with the button held, in this list's coordinates (the
  // combo box forwards a drag that began on it): highlights the row under
  // the pointer, or scrolls while the pointer is above or below the list.
  void trackMouse(QPoint position);
  void stopTracking();
  bool tracking() const { return tracking_; }
  bool containsPoint(QPoint position) const { return rect().contains(position); }

  // Scrolling while dragged outside: the timer's interval shortens the
  // farther the pointer is from the list; each tick moves one row.
  const QTimer &autoScrollTimer() const { return autoScrollTimer_; }
  void autoScroll();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  static constexpr int kBorder = 1;
  int windowRowAt(int y) const;
  void highlightWindowRow(int row);
  void moveAndHighlight(const std::function<void(TDataSet &)> &move);
  void paintRow(QPainter &painter, int shownRow, int windowRow, TField *field);

  TLookupListOwner &owner_;
  int rows_ = 7;
  mutable int topRow_ = 0;
  bool highlighted_ = false;
  bool tracking_ = false;
  int scrollDirection_ = 0;
  std::u32string prefix_;
  QTimer autoScrollTimer_;
};
