#include "ui/DBGrid.h"

#include <QLineEdit>

struct TDBGrid::Impl {
  TDataSource *source = nullptr;
  bool readOnly = false;
};

TDBGrid::TDBGrid(QWidget *parent) : QAbstractScrollArea(parent), d_(std::make_unique<Impl>()) {}
TDBGrid::~TDBGrid() = default;
void TDBGrid::setDataSource(TDataSource *source) { d_->source = source; }
TDataSource *TDBGrid::dataSource() const { return d_->source; }
void TDBGrid::setReadOnly(bool readOnly) { d_->readOnly = readOnly; }
bool TDBGrid::readOnly() const { return d_->readOnly; }
void TDBGrid::addColumn(const std::string &, const std::string &) {}
int TDBGrid::columnCount() const { return 0; }
std::string TDBGrid::columnFieldName(int) const { return {}; }
std::string TDBGrid::columnTitle(int) const { return {}; }
int TDBGrid::columnWidth(int) const { return 0; }
TField *TDBGrid::columnField(int) const { return nullptr; }
int TDBGrid::currentColumn() const { return 0; }
void TDBGrid::setCurrentColumn(int) {}
int TDBGrid::visibleRowCount() const { return 0; }
bool TDBGrid::editorOpen() const { return false; }
QLineEdit *TDBGrid::editor() const { return nullptr; }
QRect TDBGrid::cellRect(int, int) const { return {}; }
QRect TDBGrid::indicatorRect(int) const { return {}; }
void TDBGrid::paintEvent(QPaintEvent *) {}
void TDBGrid::resizeEvent(QResizeEvent *e) { QAbstractScrollArea::resizeEvent(e); }
void TDBGrid::keyPressEvent(QKeyEvent *e) { QAbstractScrollArea::keyPressEvent(e); }
void TDBGrid::mousePressEvent(QMouseEvent *) {}
void TDBGrid::mouseMoveEvent(QMouseEvent *) {}
void TDBGrid::mouseReleaseEvent(QMouseEvent *) {}
void TDBGrid::mouseDoubleClickEvent(QMouseEvent *) {}
void TDBGrid::wheelEvent(QWheelEvent *) {}
void TDBGrid::focusInEvent(QFocusEvent *e) { QAbstractScrollArea::focusInEvent(e); }
void TDBGrid::focusOutEvent(QFocusEvent *e) { QAbstractScrollArea::focusOutEvent(e); }
void TDBGrid::scrollContentsBy(int, int) {}
bool TDBGrid::viewportEvent(QEvent *e) { return QAbstractScrollArea::viewportEvent(e); }
bool TDBGrid::eventFilter(QObject *w, QEvent *e) { return QAbstractScrollArea::eventFilter(w, e); }
