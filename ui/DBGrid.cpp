#include "ui/DBGrid.h"

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "ui/Beep.h"
#include "ui/DBEditHelpers.h"
#include "ui/ErrorReporter.h"
#include "ui/GlyphCache.h"
#include "ui/GridColumns.h"
#include "ui/GridDataLink.h"
#include "ui/GridInplaceEditor.h"
#include "ui/GridLayout.h"
#include "ui/GridPainter.h"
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

struct TDBGrid::Impl {
  enum class Drag { None, Move, Resize };
  enum class Selection { All, CaretAtEnd };

  TDBGrid *q;
  TGridDataLink link;
  TGridColumns columns;
  TGridInplaceEditor *editor;
  bool readOnly = false;
  int currentColumn = 0;
  bool editorOpen = false;
  bool cellModified = false; // the editor's text differs from its field and is not written yet
  bool appended = false;     // the pending new record was appended here, at the end of the data
  Drag drag = Drag::None;
  int dragColumn = -1;
  int dragX = 0;
  int topRow = 0;     // the window row shown first
  int wheelDelta = 0; // the part of a wheel notch turned so far
  // Counting the records costs a pass over them: the vertical bar's range
  // and thumb wait for the grid's first paint, so that the window shows
  // at once; until then the records held tell whether the bar is shown.
  bool painted = false;
  TGlyphCache glyphs; // the texts' glyphs, measured once for all paints

  explicit Impl(TDBGrid *grid) : q(grid), editor(new TGridInplaceEditor(grid->viewport())) {}

  // -- The data set ------------------------------------------------------
  TDataSet *dataSet() const { return link.active() ? link.dataSet() : nullptr; }
  int windowCount() const { return dataSet() ? dataSet()->windowCount() : 0; }
  // The window may hold more records than the grid shows (another control of
  // the same data set wants more). The rows shown then follow the current
  // record, moving as little as keeps it in view.
  void followCurrentRecord() { topRow = firstRow(); }
  int firstRow() const {
    if (windowCount() == 0)
      return 0;
    const int current = dataSet()->currentRow(), rows = visibleRows();
    int top = topRow;
    if (current < top)
      top = current;
    else if (current >= top + rows)
      top = current - rows + 1;
    return std::clamp(top, 0, std::max(0, windowCount() - rows));
  }
  int shownRows() const { return std::min(windowCount() - firstRow(), visibleRows()); }
  // The current record's row on the screen.
  int currentRow() const { return windowCount() > 0 ? dataSet()->currentRow() - firstRow() : 0; }
  bool inserting() const { return dataSet() && dataSet()->state() == TDataSetState::Insert; }
  bool recordChanged() const { return cellModified || (dataSet() && dataSet()->modified()); }
  bool canEditData() const { return !readOnly && dataSet() && dataSet()->canModify(); }

  // -- Geometry ----------------------------------------------------------
  int hOffset() const { return q->horizontalScrollBar()->value(); }
  TGridLayout layout() const {
    return TGridLayout(columns, q->fontMetrics(), q->viewport()->size(), hOffset());
  }
  int visibleRows() const { return layout().visibleRows(); }

  // -- Columns -------------------------------------------------------------
  TField *field(int c) const { return c >= 0 && c < columns.count() ? columns.at(c).field : nullptr; }
  TField *currentField() const { return field(currentColumn); }
  bool columnReadOnly(int c) const { return readOnly || !field(c) || field(c)->readOnly(); }
  bool isTabStop(int c) const { return dataSet() && layout().columnWidth(c) > 0 && !columnReadOnly(c); }
  bool mayModifyCell() const {
    TField *f = currentField();
    return !readOnly && dataSet() && f && !f->readOnly() && dataSet()->canModify() &&
           f->kind() != TFieldKind::Unknown;
  }

  void bindColumns() {
    TField *current = currentField();
    columns.bind(dataSet());
    const int found = columns.find(current);
    currentColumn = found >= 0 ? found : std::clamp(currentColumn, 0, std::max(0, columns.count() - 1));
  }

  // -- The in-place editor -----------------------------------------------
  QString fieldEditText() const { return currentField() ? toQ(currentField()->editText()) : QString(); }

  void placeEditor() {
    if (editorOpen && columns.count() > 0)
      editor->setGeometry(layout().cellRect(currentRow(), currentColumn));
  }

  void openEditor(Selection selection) {
    if (!dataSet() || columns.count() == 0)
      return;
    if (!editorOpen) {
      TField *f = currentField();
      editor->setMaxLength(f && isTextKind(f->kind()) && f->size() > 0 ? f->size() : 32767);
      editor->setText(fieldEditText());
      editor->setAlignment(f ? qtAlignment(f->alignment()) : Qt::AlignLeft);
      editorOpen = true;
      cellModified = false;
      placeEditor();
      editor->show();
    }
    editor->setFocus(Qt::OtherFocusReason);
    if (selection == Selection::All)
      editor->selectAll();
    else
      editor->end(false);
    accessibleGridChanged(*q);
  }

  // Closes the editor; text not written is dropped.
  void closeEditor() {
    if (!editorOpen)
      return;
    const bool hadFocus = editor->hasFocus();
    editorOpen = false;
    cellModified = false;
    if (hadFocus)
      q->setFocus(Qt::OtherFocusReason); // before hiding, so the focus stays in the grid
    editor->hide();
    q->viewport()->update();
    accessibleGridChanged(*q);
  }

  // Shows the field's text again unless the user has changed it.
  void reloadEditor() {
    if (!editorOpen || cellModified)
      return;
    const QString text = fieldEditText();
    if (editor->text() != text) {
      editor->setText(text);
      if (editor->hasFocus()) // unfocused, it must not look focused
        editor->selectAll();
    }
  }

  // Writes a changed cell text into its field; a refused text stays in the cell.
  void writeCell() {
    if (!cellModified)
      return;
    if (TField *f = currentField())
      f->setText(editor->text().toStdString());
    cellModified = false;
  }

  void leaveCell() {
    writeCell();
    closeEditor();
  }

  // The editor's test before a change: typed characters must suit the
  // field, and the cell must be open for change, which starts editing.
  bool mayChange(const QString &typed) {
    TField *f = currentField();
    const QList<uint> characters = typed.toUcs4();
    const auto refused = [f](uint ch) { return !f->isValidChar(ch); };
    if (f && std::any_of(characters.begin(), characters.end(), refused)) {
      beep();
      return false;
    }
    if (!mayModifyCell())
      return false;
    if (!cellModified) {
      if (!link.edit())
        return false;
      cellModified = true;
    }
    return true;
  }

  // -- Moving ------------------------------------------------------------
  void moveBy(int distance) {
    leaveCell();
    if (dataSet() && distance != 0)
      dataSet()->moveBy(distance);
  }
  void first() {
    leaveCell();
    dataSet()->first();
  }
  void last() {
    leaveCell();
    dataSet()->last();
  }

  // The pending new record stands at the end of the data: appended here, or in an empty table.
  bool newRecordAtEnd() const { return appended || dataSet()->recordCount() == 0; }

  // True when the record changed (a move, a new or a cancelled record).
  bool up() {
    leaveCell();
    if (inserting() && !recordChanged() && newRecordAtEnd()) {
      dataSet()->cancel();
      return true;
    }
    return dataSet()->moveBy(-1) != 0;
  }

  bool down() {
    leaveCell();
    if (inserting() && !recordChanged()) {
      if (newRecordAtEnd())
        return false;
      dataSet()->cancel();
      return true;
    }
    if (dataSet()->moveBy(1) != 0)
      return true;
    if (!canEditData())
      return false;
    dataSet()->append();
    appended = true;
    return true;
  }

  void setColumn(int c) {
    if (c == currentColumn || c < 0 || c >= columns.count())
      return;
    leaveCell();
    currentColumn = c;
    scrollToColumn(c);
    q->viewport()->update();
    accessibleGridChanged(*q);
  }

  void stepColumn(int step) {
    for (int c = currentColumn + step; c >= 0 && c < columns.count(); c += step)
      if (layout().columnWidth(c) > 0) {
        setColumn(c);
        return;
      }
  }

  void tab(bool backward) {
    const int count = columns.count();
    if (count == 0)
      return;
    leaveCell();
    const int start = currentColumn;
    int c = start;
    for (;;) {
      c += backward ? -1 : 1;
      if (c >= count) {
        if (!down())
          return;
        c = 0;
      } else if (c < 0) {
        if (!up())
          return;
        c = count - 1;
      }
      if (c == start || isTabStop(c))
        break;
    }
    setColumn(c);
  }

  void scrollToColumn(int c) {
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

  // -- Records -----------------------------------------------------------
  void insertRecord() {
    if (!canEditData())
      return;
    leaveCell();
    dataSet()->insert();
    appended = false;
  }

  void deleteRecord() {
    if (!canEditData() || dataSet()->isEmpty())
      return;
    // Any answer but Cancel deletes.
    if (messageDlg(QStringLiteral("Delete record?"), TMsgDlgType::Confirmation, mbOK | mbCancel, 0) ==
        mrCancel)
      return;
    closeEditor();
    dataSet()->deleteRecord();
  }

  void escape() {
    if (editorOpen && cellModified) {
      closeEditor();
      return;
    }
    closeEditor();
    dataSet()->cancel();
  }

  void enter() {
    if (!editorOpen) {
      openEditor(Selection::All);
      return;
    }
    writeCell();
    closeEditor();
  }

  // -- Keys --------------------------------------------------------------
  // The keys the grid handles itself, from the grid or from its open editor.
  bool gridKey(QKeyEvent *e, bool inEditor) {
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    if (!dataSet())
      return !inEditor;
    switch (e->key()) {
    case Qt::Key_Up:
      ctrl ? moveBy(-currentRow()) : void(up());
      return true;
    case Qt::Key_Down:
      ctrl ? moveBy(shownRows() - 1 - currentRow()) : void(down());
      return true;
    case Qt::Key_PageUp:
      moveBy(ctrl ? -currentRow() : -visibleRows());
      return true;
    case Qt::Key_PageDown:
      moveBy(ctrl ? shownRows() - 1 - currentRow() : visibleRows());
      return true;
    case Qt::Key_Escape:
      escape();
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!(mods & Qt::AltModifier) && !ctrl)
        tab(e->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
      return true;
    case Qt::Key_Insert:
      if (mods == Qt::NoModifier) {
        insertRecord();
        return true;
      }
      return !inEditor;
    case Qt::Key_Delete:
      if (mods == Qt::ControlModifier) {
        deleteRecord();
        return true;
      }
      return !inEditor;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      enter();
      return true;
    case Qt::Key_F2:
      openEditor(Selection::CaretAtEnd);
      return true;
    default:
      break;
    }
    return !inEditor && browseKey(e, ctrl);
  }

  // Keys of the grid while the editor is closed.
  bool browseKey(QKeyEvent *e, bool ctrl) {
    const bool singleColumn = columns.count() == 1;
    switch (e->key()) {
    case Qt::Key_Left:
      ctrl ? setColumn(0) : stepColumn(-1);
      return true;
    case Qt::Key_Right:
      ctrl ? setColumn(columns.count() - 1) : stepColumn(1);
      return true;
    case Qt::Key_Home:
      ctrl || singleColumn ? first() : setColumn(0);
      return true;
    case Qt::Key_End:
      ctrl || singleColumn ? last() : setColumn(columns.count() - 1);
      return true;
    default:
      break;
    }
    if (e->key() == Qt::Key_Backspace || typedCharacter(e) != 0) {
      openEditor(Selection::All);
      if (editorOpen)
        QCoreApplication::sendEvent(editor, e);
    }
    return true;
  }

  // -- Focus -------------------------------------------------------------
  bool hasFocusWithin() const { return q->hasFocus() || editor->hasFocus(); }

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
    const bool written = handleEvent([&] {
      if (inserting() && !recordChanged()) {
        closeEditor();
        dataSet()->cancel();
      } else {
        writeCell();
      }
    });
    if (!written)
      (editorOpen ? static_cast<QWidget *>(editor) : q)->setFocus(Qt::OtherFocusReason);
  }

  // -- Scroll bars ---------------------------------------------------------
  void updateScrollBars() {
    QScrollBar *v = q->verticalScrollBar();
    const std::int64_t count = !dataSet() ? 0 : painted ? dataSet()->recordCount() : windowCount();
    const int rows = visibleRows();
    const Qt::ScrollBarPolicy policy = count >= 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (q->verticalScrollBarPolicy() != policy)
      q->setVerticalScrollBarPolicy(policy);
    if (count >= 2 && painted) {
      const QSignalBlocker block(v);
      // The bar spans the record numbers plus one page less a row; a Qt bar's maximum is the
      // top of its last page, so the thumb reaches the bottom at the last record.
      v->setRange(1, static_cast<int>(std::min<std::int64_t>(count, INT32_MAX)));
      v->setPageStep(rows);
      const std::int64_t number = dataSet()->recNo();
      if (number > 0)
        v->setValue(static_cast<int>(number));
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
    handleEvent([&] {
      switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        moveBy(-(currentRow() + 1));
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        moveBy(shownRows() - currentRow());
        break;
      case QAbstractSlider::SliderPageStepSub:
        moveBy(-visibleRows());
        break;
      case QAbstractSlider::SliderPageStepAdd:
        moveBy(visibleRows());
        break;
      case QAbstractSlider::SliderToMinimum:
        first();
        break;
      case QAbstractSlider::SliderToMaximum:
        last();
        break;
      case QAbstractSlider::SliderMove:
        if (!v->isSliderDown())
          goToThumb(v->sliderPosition());
        break;
      default:
        break;
      }
    });
    // The bar shows where the data set is, not where the action would have put it.
    const std::int64_t number = dataSet() ? dataSet()->recNo() : -1;
    v->setSliderPosition(number > 0 ? static_cast<int>(number) : v->value());
  }

  void goToThumb(int position) {
    const std::int64_t count = dataSet()->recordCount();
    if (position <= 1)
      first();
    else if (count >= 0 && position >= count)
      last();
    else {
      leaveCell();
      dataSet()->setRecNo(position);
    }
  }

  // -- Following the data set ----------------------------------------------
  // The record window is as large as the rows that fit; showing or hiding a
  // scroll bar changes that, so it is checked after the bars.
  void refresh() {
    updateScrollBars();
    if (link.windowSize() != visibleRows())
      link.setWindowSize(visibleRows());
    followCurrentRecord();
    placeEditor();
    q->viewport()->update();
    accessibleGridChanged(*q);
  }

  void activeChanged() {
    closeEditor();
    appended = false;
    currentColumn = 0;
    columns.bind(dataSet());
    refresh();
  }

  void dataSetChanged() {
    cellModified = false;
    bindColumns();
    reloadEditor();
    refresh();
  }

  // A move of the record closes the editor; text typed into it was written by
  // the move itself. A window that only grew or shrank keeps the editor open.
  void scrolled() {
    if (!cellModified)
      closeEditor();
    refresh();
  }

  void stateChanged() {
    if (!inserting())
      appended = false;
    refresh();
  }

  void fieldChanged(TField *f) {
    if (!f || f == currentField())
      reloadEditor();
    q->viewport()->update();
    accessibleGridChanged(*q);
  }

  bool focusRequest(TField *f) {
    const int c = columns.find(f);
    if (c < 0 || !takeFocusOnRequest(*q))
      return false;
    closeEditor();
    currentColumn = c;
    scrollToColumn(c);
    openEditor(Selection::All);
    return hasFocusWithin();
  }

  // -- Painting ----------------------------------------------------------
  TGridIndicator indicatorFor(int row) const {
    if (!dataSet() || windowCount() == 0 || row != currentRow())
      return TGridIndicator::None;
    switch (dataSet()->state()) {
    case TDataSetState::Edit:
      return TGridIndicator::Edit;
    case TDataSetState::Insert:
      return TGridIndicator::Insert;
    default:
      return TGridIndicator::Browse;
    }
  }

  void paintTitles(TGridPainter &painter, const TGridLayout &at) {
    for (int c = 0; c < columns.count(); ++c)
      painter.title(at.cellRect(-1, c), toQ(columns.at(c).caption()));
  }

  // One row of cells; rows at or past shown are empty. The current cell is
  // highlighted in the row of current (-1: none).
  void paintRow(TGridPainter &painter, const TGridLayout &at, int row, int shown, int current) {
    for (int c = 0; c < columns.count(); ++c) {
      QString text;
      Qt::Alignment alignment = Qt::AlignLeft;
      if (TField *f = field(c); f && row < shown) {
        text = toQ(f->displayText());
        alignment = qtAlignment(f->alignment());
      }
      painter.cell(at.cellRect(row, c), text, alignment, row == current && c == currentColumn);
    }
  }

  void paint(QPainter &p) {
    if (!painted) {
      painted = true;
      QMetaObject::invokeMethod(q, [this] { refresh(); }, Qt::QueuedConnection);
    }
    p.fillRect(q->viewport()->rect(), q->palette().color(QPalette::Base));
    glyphs.setFont(q->font());
    TGridPainter painter(p, q->palette(), glyphs);
    const int shown = shownRows(), first = firstRow(), rows = std::max(1, shown);
    const int current = hasFocusWithin() ? currentRow() : -1;
    p.save();
    const TGridLayout at = layout();
    p.setClipRect(QRect(at.indicatorWidth(), 0, q->viewport()->width(), q->viewport()->height()));
    for (int row = 0; row < rows; ++row) {
      std::optional<TDataSet::ActiveRowScope> record; // the empty row of an empty data set reads none
      if (row < shown)
        record.emplace(*dataSet(), first + row);
      paintRow(painter, at, row, shown, current);
    }
    if (columns.count() > 0) {
      QList<int> rights;
      for (int c = 0; c < columns.count(); ++c)
        rights.append(at.cellRect(0, c).right());
      painter.cellLines(at.cellRect(0, 0), at.cellRect(rows - 1, columns.count() - 1), rights);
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
    const int marked = windowCount() > 0 ? currentRow() : -1;
    painter.indicators(at.indicatorRect(0), rows, marked, indicatorFor(marked));
  }

  // -- Mouse -------------------------------------------------------------
  void press(QMouseEvent *e) {
    if (!focusedForPress())
      return;
    const QPoint pos = e->position().toPoint();
    const TGridLayout at = layout();
    const int row = at.rowAt(pos.y(), shownRows());
    const int c = at.columnAt(pos.x());
    const bool wasCurrent = row == currentRow() && c == currentColumn;
    writeCell(); // a press anywhere in the grid writes the cell text
    if (row == -1) {
      const int boundary = at.boundaryAt(pos.x());
      if (e->button() != Qt::LeftButton || (c < 0 && boundary < 0))
        return;
      closeEditor();
      drag = boundary >= 0 ? Drag::Resize : Drag::Move;
      dragColumn = boundary >= 0 ? boundary : c;
      dragX = pos.x();
      return;
    }
    if (row < 0 || !dataSet())
      return;
    if (c == -1) {
      moveBy(windowCount() > 0 ? row - currentRow() : 0);
      return;
    }
    if (c < 0)
      return;
    closeEditor();
    if (windowCount() > 0)
      moveBy(row - currentRow());
    setColumn(c);
    if (e->button() == Qt::LeftButton && wasCurrent)
      openEditor(Selection::All);
  }

  void release(QMouseEvent *e) {
    const Drag was = drag;
    drag = Drag::None;
    const int x = e->position().toPoint().x();
    if (was == Drag::Resize) {
      const int width = x - layout().columnLeft(dragColumn);
      if (width > 1)
        columns.at(dragColumn).width = width;
    } else if (was == Drag::Move) {
      const int target = layout().columnAt(x);
      if (target >= 0 && target != dragColumn)
        moveColumn(dragColumn, target);
    }
    refresh();
  }

  void moveColumn(int from, int to) {
    TField *current = currentField();
    if (columns.stored()) {
      columns.move(from, to);
      if (currentColumn == from)
        currentColumn = to;
      else if (from < currentColumn && to >= currentColumn)
        --currentColumn;
      else if (from > currentColumn && to <= currentColumn)
        ++currentColumn;
    } else if (field(from) && field(to)) {
      dataSet()->moveField(field(from), field(to)->index());
      columns.bind(dataSet());
      const int found = columns.find(current);
      if (found >= 0)
        currentColumn = found;
    }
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
  d.link.onActiveChanged = [&d] { d.activeChanged(); };
  d.link.onDataSetChanged = [&d] { d.dataSetChanged(); };
  d.link.onScrolled = [&d](int) { d.scrolled(); };
  d.link.onStateChanged = [&d] { d.stateChanged(); };
  d.link.onRecordChanged = [&d](TField *f) { d.fieldChanged(f); };
  d.link.onUpdateData = [&d] { d.writeCell(); };
  d.link.onFocusRequest = [&d](TField *f) { return d.focusRequest(f); };

  d.editor->onGridKey = [this](QKeyEvent *e) {
    bool handled = true;
    handleEvent([&] { handled = d_->gridKey(e, true); });
    return handled;
  };
  d.editor->mayChange = [this](const QString &typed) {
    bool allowed = false;
    handleEvent([&] { allowed = d_->mayChange(typed); });
    return allowed;
  };
  d.editor->onFocusOut = [this](QFocusEvent *e) { d_->focusLeft(e); };
}

TDBGrid::~TDBGrid() {
  // The editor outlives this part of the grid: it must no longer call back.
  d_->editor->onGridKey = nullptr;
  d_->editor->mayChange = nullptr;
  d_->editor->onFocusOut = nullptr;
  d_->link.onActiveChanged = nullptr; // no repaint while the link unlinks
  d_->link.setDataSource(nullptr);
}

void TDBGrid::setDataSource(TDataSource *source) {
  d_->link.setDataSource(source);
  d_->activeChanged();
}

TDataSource *TDBGrid::dataSource() const { return d_->link.dataSource(); }

void TDBGrid::setReadOnly(bool readOnly) {
  d_->readOnly = readOnly;
  d_->link.setReadOnly(readOnly);
}

bool TDBGrid::readOnly() const { return d_->readOnly; }

void TDBGrid::addColumn(const std::string &fieldName, const std::string &title) {
  d_->columns.add(fieldName, title);
  d_->columns.bind(d_->dataSet());
  d_->refresh();
}

int TDBGrid::columnCount() const { return d_->columns.count(); }
std::string TDBGrid::columnFieldName(int column) const { return d_->columns.at(column).fieldName; }
std::string TDBGrid::columnTitle(int column) const { return d_->columns.at(column).caption(); }
int TDBGrid::columnWidth(int column) const { return d_->layout().columnWidth(column); }
TField *TDBGrid::columnField(int column) const { return d_->field(column); }
int TDBGrid::currentColumn() const { return d_->currentColumn; }

void TDBGrid::setCurrentColumn(int column) {
  handleEvent([&] { d_->setColumn(column); });
}

int TDBGrid::visibleRowCount() const { return d_->visibleRows(); }
int TDBGrid::firstShownRow() const { return d_->firstRow(); }
TGridIndicator TDBGrid::rowIndicator(int shownRow) const { return d_->indicatorFor(shownRow); }
bool TDBGrid::editorOpen() const { return d_->editorOpen; }
QLineEdit *TDBGrid::editor() const { return d_->editorOpen ? d_->editor : nullptr; }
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
      (d_->drag == Impl::Drag::None && d_->layout().rowAt(pos.y(), d_->shownRows()) == -1 &&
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
    handleEvent([&] { d_->moveBy(-notches * kWheelRows); });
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
