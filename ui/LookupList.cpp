/*
 * Shows the record window of the owner's data set as a pop-up list and turns mouse tracking and
 * the highlight calls into moves of that data set. The list keeps no selection of its own: the
 * highlighted row is the data set's current row, painted as selected while highlighted_ is set.
 * Moves pass through moveAndHighlight, which asks the owner for permission first; a drag reaches
 * it from trackMouse, either at once or by ticks of the scroll timer. Releasing the button ends
 * the tracking and reports the outcome to the owner.
 */
#include "ui/LookupList.h"

#include "data/DataSet.h"
#include "data/Field.h"
#include "ui/ErrorReporter.h"
#include "ui/accessibility/Accessibility.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TLookupList::TLookupList(TLookupListOwner &owner)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), owner_(owner) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  connect(&autoScrollTimer_, &QTimer::timeout, this, [this] { autoScroll(); });
}

int TLookupList::rowHeight() const { return fontMetrics().height() + 2; }

void TLookupList::setRowCount(int rows) {
  // At least one row, so the upper bound rows_ - 1 used in windowRowAt cannot fall below its lower
  // bound 0.
  rows_ = std::max(1, rows);
  topRow_ = 0;
  resize(width(), rows_ * rowHeight() + 2 * kBorder);
}

void TLookupList::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  update();
  accessibleListHighlightChanged(*this);
}

void TLookupList::moveHighlight(int distance) {
  moveAndHighlight([distance](TDataSet &ds) { ds.moveBy(distance); });
}

void TLookupList::highlightFirst() {
  moveAndHighlight([](TDataSet &ds) { ds.first(); });
}

void TLookupList::highlightLast() {
  moveAndHighlight([](TDataSet &ds) { ds.last(); });
}

void TLookupList::moveAndHighlight(const std::function<void(TDataSet &)> &move) {
  // The prefix goes even when the move is then refused.
  prefix_.clear();
  TDataSet *ds = owner_.listDataSet();
  if (!ds || !owner_.canChoose())
    return;
  handleEvent([&] { move(*ds); });
  setHighlighted(true);
}

// The window may hold more records than the list shows (another control of
// the same data set wants more); the shown rows follow the current record.
int TLookupList::firstShownRow() const {
  TDataSet *ds = owner_.listDataSet();
  if (!ds)
    return 0;
  const int count = ds->windowCount(), current = ds->currentRow();
  // Scrolls just far enough to bring the current row into view: with 7 rows shown, topRow_ 0 and
  // current row 9, topRow_ becomes 3 and rows 3 to 9 are shown.
  if (current < topRow_)
    topRow_ = current;
  else if (current >= topRow_ + rows_)
    topRow_ = current - rows_ + 1;
  // The window may have shrunk since the last call, so the top row is pulled back to fill the
  // list; with fewer records than rows it is 0.
  topRow_ = std::clamp(topRow_, 0, std::max(0, count - rows_));
  return topRow_;
}

int TLookupList::shownRows() const {
  TDataSet *ds = owner_.listDataSet();
  return ds && owner_.listField() ? std::clamp(ds->windowCount() - firstShownRow(), 0, rows_) : 0;
}

QRect TLookupList::rowRect(int shownRow) const {
  return QRect(kBorder, kBorder + shownRow * rowHeight(), width() - 2 * kBorder, rowHeight());
}

int TLookupList::windowRowAt(int y) const {
  TDataSet *ds = owner_.listDataSet();
  if (!ds || ds->windowCount() == 0)
    return -1;
  // With rows 20 pixels high, y 45 gives (45 - 1) / 20 = 2, the third shown row. Border pixels
  // count for the nearest row, and blank space below the last record for that record.
  const int shown = std::clamp((y - kBorder) / rowHeight(), 0, rows_ - 1);
  return std::min(firstShownRow() + shown, ds->windowCount() - 1);
}

void TLookupList::highlightWindowRow(int row) {
  if (row >= 0)
    moveAndHighlight([row](TDataSet &ds) {
      // A press on the current row moves nothing, but moveAndHighlight still turns the highlight
      // on.
      if (const int distance = row - ds.currentRow(); distance != 0)
        ds.moveBy(distance);
    });
}

void TLookupList::trackMouse(QPoint position) {
  tracking_ = true;
  // At most one of the two is positive; both are zero or less while the pointer is level with the
  // list, whatever its x.
  const int above = -position.y(), below = position.y() - height();
  if (above <= 0 && below <= 0) {
    autoScrollTimer_.stop();
    scrollDirection_ = 0;
    highlightWindowRow(windowRowAt(position.y()));
    return;
  }
  const int distance = std::max(above, below);
  scrollDirection_ = above > 0 ? -1 : 1;
  // With rows 20 pixels high, a pointer 45 pixels away gives 250 / (1 + 2) = 83 ms; from nine rows
  // away the interval stays at 25 ms.
  const int interval = std::max(25, 250 / (1 + distance / rowHeight()));
  // Starting a running timer begins its interval anew, so steady mouse movement would hold off the
  // ticks; it is restarted only for a changed interval.
  if (!autoScrollTimer_.isActive() || autoScrollTimer_.interval() != interval)
    autoScrollTimer_.start(interval);
}

void TLookupList::stopTracking() {
  tracking_ = false;
  scrollDirection_ = 0;
  autoScrollTimer_.stop();
}

void TLookupList::autoScroll() {
  if (scrollDirection_ != 0)
    moveHighlight(scrollDirection_);
}

void TLookupList::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  prefix_.clear();
  trackMouse(event->position().toPoint());
}

void TLookupList::mouseMoveEvent(QMouseEvent *event) {
  if (tracking_ && (event->buttons() & Qt::LeftButton))
    trackMouse(event->position().toPoint());
}

void TLookupList::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !tracking_)
    return;
  // Tracking ends before the owner is told, so no later tick moves the record just chosen.
  stopTracking();
  if (containsPoint(event->position().toPoint()))
    owner_.listChose();
  else
    owner_.listDismissed();
}

void TLookupList::hideEvent(QHideEvent *event) {
  // A list hidden in the middle of a drag would otherwise keep scrolling the data set by its
  // timer.
  stopTracking();
  prefix_.clear();
  QWidget::hideEvent(event);
}

void TLookupList::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const int first = firstShownRow(), shown = shownRows();
  for (int i = 0; i < shown; ++i)
    paintRow(painter, i, first + i, owner_.listField());
}

void TLookupList::paintRow(QPainter &painter, int shownRow, int windowRow, TField *field) {
  TDataSet &ds = *field->dataSet();
  const QRect row = rowRect(shownRow);
  const bool selected = highlighted_ && windowRow == ds.currentRow();
  if (selected)
    painter.fillRect(row, palette().highlight());
  painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
  QString text;
  {
    // displayText takes no row, so the scope selects windowRow's record for the read; the braces
    // end it before the drawing.
    TDataSet::ActiveRowScope scope(ds, windowRow);
    text = QString::fromStdString(field->displayText());
  }
  const QRect textRect = row.adjusted(2, 0, -2, 0);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
}
