#include "ui/DBLookupComboBox.h"

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "data/Field.h"
#include "ui/DBEditHelpers.h"
#include "ui/ErrorReporter.h"
#include "ui/TickCount.h"
#include "ui/accessibility/Accessibility.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>

// The field the chosen key is written into (the stock record's product name).
class TDBLookupComboBox::DataLink : public TFieldDataLink {
public:
  explicit DataLink(TDBLookupComboBox &box) : box_(box) {}

protected:
  void onDataChange() override { box_.takeKeyValue(); }
  void onActiveChange() override {
    box_.followList();
    box_.takeKeyValue();
  }
  void onEditingChange() override { box_.update(); }
  bool onFocusRequest() override { return takeFocusOnRequest(box_); }

private:
  TDBLookupComboBox &box_;
};

// The list data set (the products): its record window feeds the drop-down
// list, as many records as the list shows while it is open.
class TDBLookupComboBox::ListLink : public TDataLink {
public:
  explicit ListLink(TDBLookupComboBox &box) : box_(box) {}

protected:
  void activeChanged() override {
    if (!active())
      box_.closeUp(false);
    box_.followList();
    box_.lookUp();
  }
  void dataSetChanged() override { box_.listDataChanged(); }
  void dataSetScrolled(int) override { box_.listDataChanged(); }
  void recordChanged(TField *) override { box_.listDataChanged(); }

private:
  TDBLookupComboBox &box_;
};

namespace {
bool isEmptyKey(const TValue &key) {
  const auto *text = std::get_if<std::string>(&key);
  return isBlank(key) || (text && text->empty());
}

constexpr std::int64_t kSearchPause = 2000; // ms between keys before a new search
constexpr std::size_t kSearchLength = 32;
} // namespace

TDBLookupComboBox::TDBLookupComboBox(QWidget *parent)
    : QWidget(parent), dataLink_(std::make_unique<DataLink>(*this)),
      listLink_(std::make_unique<ListLink>(*this)), list_(*this) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  installAccessibleInterfaces();
}

TDBLookupComboBox::~TDBLookupComboBox() {
  if (dataLink_->active() && dataLink_->field())
    dataLink_->dataSet()->setFollower(nullptr, nullptr, nullptr);
}

void TDBLookupComboBox::setDataSource(TDataSource *source) {
  dataLink_->setDataSource(source);
  followList();
  takeKeyValue();
}

void TDBLookupComboBox::setDataField(const std::string &fieldName) {
  dataLink_->setFieldName(fieldName);
  followList();
  takeKeyValue();
}

void TDBLookupComboBox::setListSource(TDataSource *source) {
  listLink_->setDataSource(source);
  followList();
  lookUp();
}

void TDBLookupComboBox::setKeyField(const std::string &fieldName) {
  keyField_ = fieldName;
  followList();
  lookUp();
}

// Each move of the records the box writes into is followed by a search of
// the list for the key reached, which may then travel with the move.
void TDBLookupComboBox::followList() {
  TField *field = dataLink_->field();
  if (!field || !dataLink_->active())
    return;
  TDataSet *list = listDataSet();
  TField *key = list ? list->findField(keyField_) : nullptr;
  dataLink_->dataSet()->setFollower(field, key ? list : nullptr, key);
}

void TDBLookupComboBox::setListField(const std::string &fieldName) {
  listField_ = fieldName;
  lookUp();
}

TField *TDBLookupComboBox::field() const { return dataLink_->field(); }

bool TDBLookupComboBox::listVisible() const { return list_.isVisible(); }

TDataSet *TDBLookupComboBox::listDataSet() const {
  return listLink_->active() ? listLink_->dataSet() : nullptr;
}

TField *TDBLookupComboBox::listField() const {
  TDataSet *ds = listDataSet();
  return ds ? ds->findField(listField_.empty() ? keyField_ : listField_) : nullptr;
}

bool TDBLookupComboBox::canChoose() const { return listDataSet() && dataLink_->canModify(); }

// -- The key value and the text shown ---------------------------------------

void TDBLookupComboBox::takeKeyValue() {
  TValue key;
  TField *field = dataLink_->field();
  if (field && dataLink_->active()) {
    TDataSet *ds = dataLink_->dataSet();
    if (!(ds->state() == TDataSetState::Browse && ds->isEmpty()))
      key = field->value();
  }
  if (key == keyValue_)
    return;
  keyValue_ = key;
  lookUp();
}

// Failures of the look-up are not the user's concern: the box shows nothing.
void TDBLookupComboBox::lookUp() {
  const QString before = text_;
  text_.clear();
  try {
    TField *field = listField();
    if (field && locateKey())
      text_ = QString::fromStdString(field->displayText());
  } catch (const std::exception &) {
    text_.clear();
  }
  update();
  accessibleLookupValueChanged(*this, before);
}

bool TDBLookupComboBox::locateKey() {
  TDataSet *ds = listDataSet();
  if (!ds || isEmptyKey(keyValue_) || keyField_.empty())
    return false;
  try {
    // Already there (just chosen, say): no second search of a large table.
    TField *key = ds->findField(keyField_);
    if (key && ds->state() == TDataSetState::Browse && !ds->isEmpty() && key->value() == keyValue_)
      return true;
    return ds->locate(keyField_, keyValue_, TLocateOptions{});
  } catch (const std::exception &) {
    return false;
  }
}

TValue TDBLookupComboBox::currentListKey() const {
  TDataSet *ds = listDataSet();
  TField *key = ds ? ds->findField(keyField_) : nullptr;
  return key ? key->value() : TValue{};
}

// Choosing starts editing and writes the key at once. The request goes to
// the data source even when the field cannot be changed, so that a stock
// table opened for reading only says so.
void TDBLookupComboBox::selectKey(const TValue &key) {
  if (dataLink_->TDataLink::edit())
    if (TField *field = dataLink_->field())
      field->setValue(key);
  update();
}

void TDBLookupComboBox::listDataChanged() {
  if (listVisible())
    list_.update();
}

// -- The drop-down list --------------------------------------------------------

void TDBLookupComboBox::dropDown() {
  TDataSet *ds = listDataSet();
  if (!ds || listVisible())
    return;
  listLink_->setWindowSize(kDropDownRows);
  const bool found = locateKey();
  if (!found && !handleEvent([ds] { ds->first(); })) {
    listLink_->setWindowSize(1);
    return;
  }
  // A window holds every record when there are fewer than it wants: the
  // list is no longer than the records, which costs no count.
  const int held = ds->windowCount();
  const int rows = held > 0 && held < kDropDownRows ? held : kDropDownRows;
  listLink_->setWindowSize(rows);
  list_.setFont(font());
  list_.setPalette(palette());
  list_.setRowCount(rows);
  list_.setHighlighted(found);

  const QRect screenArea = screen()->availableGeometry();
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (at.y() + list_.height() > screenArea.bottom() + 1)
    at = mapToGlobal(QPoint(0, -list_.height()));
  list_.setGeometry(QRect(at, QSize(width(), list_.height())));
  list_.show();
  qApp->installEventFilter(this);
  update();
  accessibleLookupExpandedChanged(*this);
}

void TDBLookupComboBox::closeUp(bool accept) {
  if (!listVisible())
    return;
  const bool highlighted = list_.highlighted();
  qApp->removeEventFilter(this);
  list_.hide();
  listLink_->setWindowSize(1);
  tracking_ = false;
  prefix_.clear();
  update();
  if (accept && canChoose())
    handleEvent([&] { selectKey(highlighted ? currentListKey() : keyValue_); });
  accessibleLookupExpandedChanged(*this); // after the choice, so that the box is told with it
}

// A press on any other control closes the list without choosing.
bool TDBLookupComboBox::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != this && widget->window() != &list_)
      closeUp(false);
  }
  return false;
}

// -- Keys ------------------------------------------------------------------

void TDBLookupComboBox::keyPressEvent(QKeyEvent *event) {
  if (listVisible() ? keyWithListOpen(event) : keyWithListClosed(event))
    return;
  if (const char32_t character = typedCharacter(event))
    typed(character);
  else
    QWidget::keyPressEvent(event);
}

bool TDBLookupComboBox::keyWithListClosed(QKeyEvent *event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  switch (event->key()) {
  case Qt::Key_Down:
  case Qt::Key_Up:
    if (alt)
      dropDown();
    else
      stepProduct(event->key() == Qt::Key_Down ? 1 : -1);
    return true;
  case Qt::Key_Backspace:
  case Qt::Key_Escape: prefix_.clear(); return true;
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Home:
  case Qt::Key_End: return true;
  default: return false;
  }
}

bool TDBLookupComboBox::keyWithListOpen(QKeyEvent *event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  const int page = std::max(1, list_.rowCount() - 1);
  switch (event->key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
    if (alt)
      closeUp(true);
    else
      list_.moveHighlight(event->key() == Qt::Key_Down ? 1 : -1);
    return true;
  case Qt::Key_Left: list_.moveHighlight(-1); return true;
  case Qt::Key_Right: list_.moveHighlight(1); return true;
  case Qt::Key_PageUp: list_.moveHighlight(-page); return true;
  case Qt::Key_PageDown: list_.moveHighlight(page); return true;
  case Qt::Key_Home: list_.highlightFirst(); return true;
  case Qt::Key_End: list_.highlightLast(); return true;
  case Qt::Key_Return:
  case Qt::Key_Enter: closeUp(true); return true;
  case Qt::Key_Escape: closeUp(false); return true;
  case Qt::Key_Backspace: list_.searchPrefix().clear(); return true;
  default: return false;
  }
}

// A typed character searches with the list's own prefix while it is open.
void TDBLookupComboBox::typed(char32_t character) {
  if (listVisible())
    search(list_.searchPrefix(), character, true);
  else
    search(prefix_, character, false);
}

// Text from an input method searches as if it was typed.
void TDBLookupComboBox::inputMethodEvent(QInputMethodEvent *event) {
  for (uint character : event->commitString().toUcs4())
    if (character >= 32)
      typed(character);
  event->accept();
}

// Down or Up with the list closed: the neighbouring product, or the first
// when the key matches none. An empty product table offers nothing. The
// start-editing request comes first: when the stock record cannot be changed
// (another program holds it, the table is read-only) it fails or leaves
// nothing to choose, and the products stay where they are.
void TDBLookupComboBox::stepProduct(int direction) {
  TDataSet *ds = listDataSet();
  if (!ds)
    return;
  handleEvent([&] {
    if (ds->isEmpty() || !dataLink_->TDataLink::edit() || !canChoose())
      return;
    if (locateKey())
      ds->moveBy(direction);
    else
      ds->first();
    selectKey(currentListKey());
  });
}

// Type-ahead: the prefix grows while keys come quickly and is looked up
// ignoring case; a prefix that matches nothing stays as it was.
void TDBLookupComboBox::search(std::u32string &prefix, char32_t character, bool listOpen) {
  TField *field = listField();
  if (!canChoose() || !field || !isTextKind(field->kind()))
    return;
  const std::int64_t now = tickCount();
  if (now - lastKeyTime_ > kSearchPause)
    prefix.clear();
  lastKeyTime_ = now;
  if (prefix.size() >= kSearchLength)
    return;
  const std::u32string extended = prefix + character;
  // A record found with the list closed is chosen, which starts an edit:
  // its lock may travel with the search.
  TDataSet *edited = listOpen || dataLink_->editing() ? nullptr : dataLink_->dataSet();
  bool found = false;
  try {
    const std::string text =
        QString::fromUcs4(extended.data(), static_cast<qsizetype>(extended.size())).toStdString();
    if (edited)
      edited->prepareEdit();
    found = listDataSet()->locate(field->fieldName(), TValue(text), TLocateOptions{true, true});
  } catch (const std::exception &) {
    prefix = extended;
    if (edited)
      handleEvent([edited] { edited->dropPreparedEdit(); });
    return;
  }
  if (!found) {
    if (edited)
      handleEvent([edited] { edited->dropPreparedEdit(); });
    return;
  }
  prefix = extended;
  if (listOpen)
    list_.setHighlighted(true);
  else
    handleEvent([this] { selectKey(currentListKey()); });
}

// -- Mouse and focus ----------------------------------------------------------

void TDBLookupComboBox::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  // The toolkit has tried to give this box the focus before the press
  // arrives; a control that refused its text has kept it.
  if (!hasFocus())
    return;
  if (listVisible()) {
    closeUp(false);
    return;
  }
  dropDown();
  tracking_ = listVisible();
}

void TDBLookupComboBox::mouseMoveEvent(QMouseEvent *event) {
  if (!tracking_ || !listVisible() || !(event->buttons() & Qt::LeftButton))
    return;
  const QPoint at = list_.mapFromGlobal(event->globalPosition().toPoint());
  if (list_.tracking() || list_.containsPoint(at))
    list_.trackMouse(at);
}

void TDBLookupComboBox::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !tracking_)
    return;
  tracking_ = false;
  if (!listVisible())
    return;
  const bool entered = list_.tracking();
  list_.stopTracking();
  if (list_.containsPoint(list_.mapFromGlobal(event->globalPosition().toPoint())))
    closeUp(true);
  else if (entered)
    closeUp(false);
}

void TDBLookupComboBox::focusInEvent(QFocusEvent *event) {
  prefix_.clear();
  update();
  QWidget::focusInEvent(event);
}

void TDBLookupComboBox::focusOutEvent(QFocusEvent *event) {
  closeUp(false);
  update();
  QWidget::focusOutEvent(event);
}

// -- Drawing --------------------------------------------------------------------

QSize TDBLookupComboBox::sizeHint() const { return QSize(145, fontMetrics().height() + 8); }

QRect TDBLookupComboBox::buttonRect() const {
  const int frame = 2;
  const int side =
      std::min(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), height() - 2 * frame);
  return QRect(width() - frame - side, frame, side, height() - 2 * frame);
}

void TDBLookupComboBox::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = 2;
  frame.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

  const QRect button = buttonRect();
  QStyleOptionButton face;
  face.initFrom(this);
  face.rect = button;
  face.state &= ~QStyle::State_HasFocus;
  if (!listDataSet())
    face.state &= ~QStyle::State_Enabled;
  face.state |= listVisible() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &face, &painter, this);
  QStyleOption arrow = face;
  arrow.rect = button.adjusted(3, 3, -3, -3);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);

  const QRect textArea(3, 3, button.left() - 4, height() - 6);
  const bool selected = hasFocus() && !listVisible();
  if (selected)
    painter.fillRect(textArea, palette().highlight());
  painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
  TField *field = listField();
  const Qt::Alignment alignment = field ? qtAlignment(field->alignment()) : qtAlignment(TAlignment::Left);
  painter.drawText(textArea.adjusted(1, 0, -1, 0), alignment,
                   painter.fontMetrics().elidedText(text_, Qt::ElideRight, textArea.width() - 2));
}
