#include "ui/DBGrid.h"

#include "data/DataSet.h"
#include "ui/DBEditHelpers.h"
#include "ui/ErrorReporter.h"
#include "ui/GlyphCache.h"
#include "ui/GridController.h"
#include "ui/GridInplaceEditor.h"
#include "ui/GridKeyMap.h"
#include "ui/GridLayout.h"
#include "ui/GridPainter.h"
#include "ui/GridScrollBar.h"
#include "ui/MessageDialog.h"
#include "ui/accessibility/Accessibility.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <optional>

namespace {
constexpr int kWheelRows = 3;
constexpr int kWheelNotch = 120; // angle delta of one notch; finer wheels send parts of it

QString toQ(const std::string &s) { return QString::fromStdString(s); }
} // namespace

// The widget's side of the grid: geometry, painting, the editor widget and
// the scroll bars. What the grid does lives in the controller.
struct TDBGrid::Impl final : TGridViewPort, TGridEditorPort {
  enum class Drag { None, Move, Resize };

  TDBGrid *q;
  TGridInplaceEditor *editor;
  TGridController grid;
  Drag drag = Drag::None;
  int dragColumn = -1;
  int dragX = 0;
  int wheelDelta = 0; // the part of a wheel notch turned so far
  // Counting the records costs a pass over them: the vertical bar's range
  // and thumb wait for the grid's first paint, so that the window shows
  // at once; until then the records held tell whether the bar is shown.
  bool painted = false;
  TGlyphCache glyphs; // the texts' glyphs, measured once for all paints

  explicit Impl(TDBGrid *owner)
      : q(owner), editor(new TGridInplaceEditor(owner->viewport())), grid(*this, *this) {}

  TDataSet *dataSet() const { return grid.dataSet(); }

  // -- Geometry ----------------------------------------------------------
  int hOffset() const { return q->horizontalScrollBar()->value(); }
  TGridLayout layout() const {
    return TGridLayout(grid.columns(), q->fontMetrics(), q->viewport()->size(), hOffset());
  }

  // -- The grid as its controller sees it ----------------------------------
  int visibleRows() const override { return layout().visibleRows(); }
  int columnWidth(int column) const override { return layout().columnWidth(column); }

  void showColumn(int c) override {
    QScrollBar *bar = q->horizontalScrollBar();
    const TGridLayout at = layout();
    const int left = at.columnLeft(c) + hOffset() - at.indicatorWidth();
    const int right = left + at.columnWidth(c);
    const int room = q->viewport()->width() - at.indicatorWidth();
    if (left < bar->value())
      bar->setValue(left);
    else if (right > bar->value() + room)
      bar->setValue(std::min(left, right - room));
  }

  // The record window is as large as the rows that fit; showing or hiding a
  // scroll bar changes that, so it is checked after the bars.
  void refresh() override {
    updateScrollBars();
    grid.fitWindow(visibleRows());
    placeEditor();
    q->viewport()->update();
    accessibleGridChanged(*q);
  }

  void repaint() override {
    q->viewport()->update();
    accessibleGridChanged(*q);
  }

  bool confirmDelete() override {
    // Any answer but Cancel deletes.
    return messageDlg(QStringLiteral("Delete record?"), TMsgDlgType::Confirmation, mbOK | mbCancel, 0) !=
           mrCancel;
  }

  bool takeFocus() override { return takeFocusOnRequest(*q); }
  bool hasFocusWithin() const override { return q->hasFocus() || editor->hasFocus(); }

  // -- The editor as its controller sees it --------------------------------
  void placeEditor() {
    if (grid.editorOpen() && grid.columns().count() > 0)
      editor->setGeometry(layout().cellRect(grid.currentRow(), grid.currentColumn()));
  }

  void open(const std::string &text, int maxLength, TAlignment alignment) override {
    editor->setMaxLength(maxLength);
    editor->setText(toQ(text));
    editor->setAlignment(qtAlignment(alignment));
    placeEditor();
    editor->show();
  }

  void focus(bool selectAll) override {
    editor->setFocus(Qt::OtherFocusReason);
    if (selectAll)
      editor->selectAll();
    else
      editor->end(false);
    accessibleGridChanged(*q);
  }

  void close() override {
    if (editor->hasFocus())
      q->setFocus(Qt::OtherFocusReason); // before hiding, so the focus stays in the grid
    editor->hide();
    q->viewport()->update();
    accessibleGridChanged(*q);
  }

  std::string text() const override { return editor->text().toStdString(); }

  void replaceText(const std::string &text) override {
    editor->setText(toQ(text));
    if (editor->hasFocus()) // unfocused, it must not look focused
      editor->selectAll();
  }

  // -- Keys --------------------------------------------------------------
  // The keys the grid handles itself, from the grid or from its open editor;
  // false leaves the key to the editor.
  bool gridKey(QKeyEvent *e, bool inEditor) {
    if (!dataSet())
      return !inEditor;
    const TGridCommand command = gridCommandForKey(*e, inEditor);
    if (command == TGridCommand::PassToEditor)
      return false;
    grid.run(command);
    if (command == TGridCommand::TypeIntoCell && grid.editorOpen())
      QCoreApplication::sendEvent(editor, e);
    return true;
  }

  // Whether a mouse press may act: the toolkit gives the grid the focus
  // before the press arrives, unless the control being left kept it (and has
  // reported why); asking again would make it report a second time.
  bool focusedForPress() const { return hasFocusWithin(); }

  void focusLeft(QFocusEvent *e) {
    q->viewport()->update();
    QWidget *now = QApplication::focusWidget();
    if (now == q || now == editor || e->reason() == Qt::ActiveWindowFocusReason ||
        e->reason() == Qt::PopupFocusReason || !dataSet())
      return;
    if (!handleEvent([&] { grid.focusLeft(); }))
      (grid.editorOpen() ? static_cast<QWidget *>(editor) : q)->setFocus(Qt::OtherFocusReason);
  }

  // -- Scroll bars ---------------------------------------------------------
  void updateScrollBars() {
    QScrollBar *v = q->verticalScrollBar();
    TDataSet::TPosition where{-1, 0};
    if (dataSet())
      where = painted ? dataSet()->position() : TDataSet::TPosition{-1, dataSet()->windowCount()};
    const TRecordBar bar = recordBar(where.recordCount, visibleRows(), where.recNo);
    const Qt::ScrollBarPolicy policy = bar.shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (q->verticalScrollBarPolicy() != policy)
      q->setVerticalScrollBarPolicy(policy);
    if (bar.shown && painted) {
      const QSignalBlocker block(v);
      v->setRange(bar.minimum, bar.maximum);
      v->setPageStep(bar.pageStep);
      if (bar.value > 0)
        v->setValue(bar.value);
    }
    QScrollBar *h = q->horizontalScrollBar();
    const TGridLayout at = layout();
    const int room = q->viewport()->width() - at.indicatorWidth();
    h->setRange(0, std::max(0, at.totalWidth() - at.indicatorWidth() - room));
    h->setPageStep(std::max(1, room));
  }

  void scrollBarAction(int action) {
    QScrollBar *v = q->verticalScrollBar();
    if (!dataSet())
      return;
    // The thumb stands for the record numbers the bar shows: its maximum is
    // the count the last refresh found.
    const TRecordBarMove move =
        recordBarMove(static_cast<QAbstractSlider::SliderAction>(action), v->sliderPosition(),
                      v->isSliderDown(), grid.rows(), v->maximum());
    handleEvent([&] { grid.scrollBar(move); });
    // The bar shows where the data set is, not where the action would have
    // put it: the refresh after a move set its value from the data set.
    v->setSliderPosition(v->value());
  }

  // -- Painting ----------------------------------------------------------
  TGridIndicator indicatorFor(int row) const {
    if (!dataSet() || dataSet()->windowCount() == 0 || row != grid.currentRow())
      return TGridIndicator::None;
    switch (dataSet()->state()) {
    case TDataSetState::Edit: return TGridIndicator::Edit;
    case TDataSetState::Insert: return TGridIndicator::Insert;
    default: return TGridIndicator::Browse;
    }
  }

  void paintTitles(TGridPainter &painter, const TGridLayout &at) {
    for (int c = 0; c < grid.columns().count(); ++c)
      painter.title(at.cellRect(-1, c), toQ(grid.columns().at(c).caption()));
  }

  // One row of cells; rows at or past shown are empty. The current cell is
  // highlighted in the row of current (-1: none).
  void paintRow(TGridPainter &painter, const TGridLayout &at, int row, int shown, int current) {
    for (int c = 0; c < grid.columns().count(); ++c) {
      QString text;
      Qt::Alignment alignment = Qt::AlignLeft;
      if (TField *f = grid.field(c); f && row < shown) {
        text = toQ(f->displayText());
        alignment = qtAlignment(f->alignment());
      }
      painter.cell(at.cellRect(row, c), text, alignment, row == current && c == grid.currentColumn());
    }
  }

  void paint(QPainter &p) {
    if (!painted) {
      painted = true;
      QMetaObject::invokeMethod(
          q, [this] { refresh(); }, Qt::QueuedConnection);
    }
    p.fillRect(q->viewport()->rect(), q->palette().color(QPalette::Base));
    glyphs.setFont(q->font());
    TGridPainter painter(p, q->palette(), glyphs);
    const int shown = grid.shownRows(), first = grid.firstRow(), rows = std::max(1, shown);
    const int current = hasFocusWithin() ? grid.currentRow() : -1;
    p.save();
    const TGridLayout at = layout();
    p.setClipRect(QRect(at.indicatorWidth(), 0, q->viewport()->width(), q->viewport()->height()));
    for (int row = 0; row < rows; ++row) {
      std::optional<TDataSet::ActiveRowScope> record; // the empty row of an empty data set reads none
      if (row < shown)
        record.emplace(*dataSet(), first + row);
      paintRow(painter, at, row, shown, current);
    }
    const int columns = grid.columns().count();
    if (columns > 0) {
      QList<int> rights;
      for (int c = 0; c < columns; ++c)
        rights.append(at.cellRect(0, c).right());
      painter.cellLines(at.cellRect(0, 0), at.cellRect(rows - 1, columns - 1), rights);
    }
    paintTitles(painter, at);
    painter.flush();
    if (drag == Drag::Move) {
      const int target = at.columnAt(dragX);
      if (target >= 0)
        painter.dropMark(at.columnLeft(target), 0, at.titleHeight());
    }
    p.restore();
    painter.title(at.indicatorRect(-1), QString());
    const int marked = dataSet() && dataSet()->windowCount() > 0 ? grid.currentRow() : -1;
    painter.indicators(at.indicatorRect(0), rows, marked, indicatorFor(marked));
  }

  // -- Mouse -------------------------------------------------------------
  void press(QMouseEvent *e) {
    if (!focusedForPress())
      return;
    const QPoint pos = e->position().toPoint();
    const TGridLayout at = layout();
    const int row = at.rowAt(pos.y(), grid.shownRows());
    const int c = at.columnAt(pos.x());
    grid.writeCell(); // a press anywhere in the grid writes the cell text
    if (row == -1) {
      const int boundary = at.boundaryAt(pos.x());
      if (e->button() != Qt::LeftButton || (c < 0 && boundary < 0))
        return;
      grid.closeEditor();
      drag = boundary >= 0 ? Drag::Resize : Drag::Move;
      dragColumn = boundary >= 0 ? boundary : c;
      dragX = pos.x();
      return;
    }
    if (row < 0 || !dataSet())
      return;
    grid.pressRecord(row, c, e->button() == Qt::LeftButton);
  }

  void release(QMouseEvent *e) {
    const Drag was = drag;
    drag = Drag::None;
    const int x = e->position().toPoint().x();
    if (was == Drag::Resize) {
      const int width = x - layout().columnLeft(dragColumn);
      if (width > 1)
        grid.columns().at(dragColumn).width = width;
    } else if (was == Drag::Move) {
      const int target = layout().columnAt(x);
      if (target >= 0 && target != dragColumn)
        grid.moveColumn(dragColumn, target);
    }
    refresh();
  }
};

TDBGrid::TDBGrid(QWidget *parent) : QAbstractScrollArea(parent), d_(std::make_unique<Impl>(this)) {
  installAccessibleInterfaces();
  setFocusPolicy(Qt::StrongFocus);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setTracking(false);
  verticalScrollBar()->installEventFilter(this);
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { d_->scrollBarAction(action); });

  Impl &d = *d_;
  d.editor->onGridKey = [this](QKeyEvent *e) {
    bool handled = true;
    handleEvent([&] { handled = d_->gridKey(e, true); });
    return handled;
  };
  d.editor->mayChange = [this](const QString &typed) {
    bool allowed = false;
    handleEvent([&] { allowed = d_->grid.mayChange(typed.toStdU32String()); });
    return allowed;
  };
  d.editor->changeable = [this] { return d_->grid.mayModifyCell(); };
  d.editor->onFocusOut = [this](QFocusEvent *e) { d_->focusLeft(e); };
}

TDBGrid::~TDBGrid() {
  // The editor outlives this part of the grid: it must no longer call back.
  d_->editor->onGridKey = nullptr;
  d_->editor->changeable = nullptr;
  d_->editor->mayChange = nullptr;
  d_->editor->onFocusOut = nullptr;
}

void TDBGrid::setDataSource(TDataSource *source) { d_->grid.setDataSource(source); }
TDataSource *TDBGrid::dataSource() const { return d_->grid.dataSource(); }
void TDBGrid::setReadOnly(bool readOnly) { d_->grid.setReadOnly(readOnly); }
bool TDBGrid::readOnly() const { return d_->grid.readOnly(); }

void TDBGrid::addColumn(const std::string &fieldName, const std::string &title) {
  d_->grid.addColumn(fieldName, title);
}

int TDBGrid::columnCount() const { return d_->grid.columns().count(); }
std::string TDBGrid::columnFieldName(int column) const { return d_->grid.columns().at(column).fieldName; }
std::string TDBGrid::columnTitle(int column) const { return d_->grid.columns().at(column).caption(); }
int TDBGrid::columnWidth(int column) const { return d_->layout().columnWidth(column); }
TField *TDBGrid::columnField(int column) const { return d_->grid.field(column); }
int TDBGrid::currentColumn() const { return d_->grid.currentColumn(); }

void TDBGrid::setCurrentColumn(int column) {
  handleEvent([&] { d_->grid.setColumn(column); });
}

int TDBGrid::visibleRowCount() const { return d_->visibleRows(); }
int TDBGrid::firstShownRow() const { return d_->grid.firstRow(); }
TGridIndicator TDBGrid::rowIndicator(int shownRow) const { return d_->indicatorFor(shownRow); }
bool TDBGrid::editorOpen() const { return d_->grid.editorOpen(); }
QLineEdit *TDBGrid::editor() const { return d_->grid.editorOpen() ? d_->editor : nullptr; }
QRect TDBGrid::cellRect(int row, int column) const { return d_->layout().cellRect(row, column); }

QRect TDBGrid::indicatorRect(int row) const { return d_->layout().indicatorRect(row); }

bool TDBGrid::event(QEvent *event) {
  // Tab and Shift+Tab move between cells and never leave the grid.
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TDBGrid::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  d_->paint(painter);
}

void TDBGrid::keyPressEvent(QKeyEvent *event) {
  event->accept(); // keys not listed do nothing, and go no further
  handleEvent([&] { d_->gridKey(event, false); });
}

void TDBGrid::mousePressEvent(QMouseEvent *event) {
  handleEvent([&] { d_->press(event); });
}

void TDBGrid::mouseMoveEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (d_->drag != Impl::Drag::None) {
    d_->dragX = pos.x();
    viewport()->update();
  }
  const bool onBoundary =
      d_->drag == Impl::Drag::Resize ||
      (d_->drag == Impl::Drag::None && d_->layout().rowAt(pos.y(), d_->grid.shownRows()) == -1 &&
       d_->layout().boundaryAt(pos.x()) >= 0);
  viewport()->setCursor(onBoundary ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TDBGrid::mouseReleaseEvent(QMouseEvent *event) {
  handleEvent([&] { d_->release(event); });
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent *) {
  // A double-click acts as its first click only.
}

void TDBGrid::wheelEvent(QWheelEvent *event) {
  d_->wheelDelta += event->angleDelta().y();
  const int notches = d_->wheelDelta / kWheelNotch;
  d_->wheelDelta -= notches * kWheelNotch;
  if (notches != 0 && d_->dataSet())
    handleEvent([&] { d_->grid.moveBy(-notches * kWheelRows); });
  event->accept();
}

void TDBGrid::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
  accessibleGridFocused(*this);
}

void TDBGrid::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  d_->focusLeft(event);
}

void TDBGrid::scrollContentsBy(int, int) {
  // Only the horizontal bar scrolls the view; the vertical one moves records.
  d_->placeEditor();
  viewport()->update();
}

bool TDBGrid::viewportEvent(QEvent *event) {
  if (event->type() == QEvent::Resize)
    d_->refresh();
  return QAbstractScrollArea::viewportEvent(event);
}

bool TDBGrid::eventFilter(QObject *watched, QEvent *event) {
  // A press on the vertical bar first takes the focus; kept elsewhere, the press is dropped.
  if (watched == verticalScrollBar() && event->type() == QEvent::MouseButtonPress)
    return !d_->focusedForPress();
  return QAbstractScrollArea::eventFilter(watched, event);
}
