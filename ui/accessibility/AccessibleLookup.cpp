/*
 * Presents a lookup combo box, its drop-down list and the list's records as accessible elements.
 * The box and the list wrap widgets, while the items and the choice are leaves that hold a plain
 * pointer to their owner, ask it for their answers, and are registered and deleted by it. A new
 * product goes from valueChanged() through a queued call to tellValue(), which puts a fresh choice
 * in place and tells the focus on it. The closing of the list is told at once on the box. The list
 * numbers its items by table row, which is translated to a window row for reading and to a shown
 * row for drawing.
 */
#include "ui/accessibility/AccessibleLookup.h"

#include "data/DataSet.h"
#include "data/Field.h"
#include "ui/DBLookupComboBox.h"
#include "ui/LookupList.h"
#include "ui/accessibility/Accessibility.h"
#include "ui/accessibility/AccessibleLeaf.h"

#include <QApplication>

#include <exception>
#include <utility>

namespace {
// An item of the drop-down list, by the table row of its record.
class TAccessibleLookupItem : public TAccessibleLeaf {
public:
  TAccessibleLookupItem(TAccessibleLookupList *list, int row) : list_(list), row_(row) {}

  // Items are kept when the list shrinks, so one past the present count is invalid until the count
  // covers its row again.
  bool isValid() const override { return list_->isValid() && row_ < list_->childCount(); }
  QWindow *window() const override { return list_->window(); }
  QAccessibleInterface *parent() const override { return list_; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? list_->itemText(row_) : QString();
  }
  QRect rect() const override { return list_->itemRect(row_); }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = state.focusable = true;
    state.selected = list_->itemSelected(row_);
    state.invisible = state.offscreen = !list_->itemShown(row_);
    // The widget focus stays with the combo box, so an item's focus is worked out: it is the
    // selected one, in view, while the box has the focus.
    state.focused = state.selected && !state.invisible && list_->boxFocused();
    return state;
  }

  int row() const { return row_; }

private:
  TAccessibleLookupList *list_;
  int row_;
};

// The product a lookup combo box shows, as the item it has chosen.
class TAccessibleLookupChoice : public TAccessibleLeaf {
public:
  explicit TAccessibleLookupChoice(TAccessibleLookupBox *box) : box_(box) {}

  bool isValid() const override { return box_->isValid(); }
  QWindow *window() const override { return box_->window(); }
  QAccessibleInterface *parent() const override { return box_; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? box_->box()->text() : QString();
  }
  QRect rect() const override { return box_->rect(); }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    TDBLookupComboBox *box = box_->box();
    state.selectable = state.focusable = state.selected = !box->text().isEmpty();
    // While the list is open its highlighted item can report the focus, so the choice gives it up
    // and turns invisible; otherwise two elements could claim it at once.
    state.focused = state.selected && box->hasFocus() && !box->listVisible();
    state.invisible = box->listVisible();
    return state;
  }

private:
  TAccessibleLookupBox *box_;
};

// Finds the box by comparing the address of each combo box's list. It walks all the widgets of the
// application, which is why the list's constructor calls it once and keeps the result; null when
// no box owns the list.
TDBLookupComboBox *boxOf(const TLookupList *list) {
  for (QWidget *widget : QApplication::allWidgets())
    if (auto *box = dynamic_cast<TDBLookupComboBox *>(widget); box && &box->dropDownList() == list)
      return box;
  return nullptr;
}
} // namespace

// -- The combo box -----------------------------------------------------------------

TAccessibleLookupBox::TAccessibleLookupBox(TDBLookupComboBox *box)
    : QAccessibleWidget(box, QAccessible::ComboBox),
      choice_(QAccessible::registerAccessibleInterface(new TAccessibleLookupChoice(this))) {}

// The choice points back at this box, so it must not outlive it.
TAccessibleLookupBox::~TAccessibleLookupBox() { QAccessible::deleteAccessibleInterface(choice_); }

TDBLookupComboBox *TAccessibleLookupBox::box() const { return static_cast<TDBLookupComboBox *>(widget()); }

void *TAccessibleLookupBox::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface)
    return static_cast<QAccessibleTextInterface *>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString TAccessibleLookupBox::text(QAccessible::Text t) const {
  if (t == QAccessible::Value)
    return box()->text();
  // A name set on the widget comes first, then the field's label; without a field Qt's own answer
  // stands.
  if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
    if (const TField *field = box()->field())
      return QString::fromStdString(field->displayLabel());
  // The desktop's name for the role says the box takes typing; it takes only its list's products.
  if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
    return QStringLiteral("только выбор из списка");
  return QAccessibleWidget::text(t);
}

QString TAccessibleLookupBox::shownText() const { return box()->text(); }

void TAccessibleLookupBox::valueChanged() {
  if (!box()->hasFocus()) {
    toldValue_ = box()->text(); // heard with the focus, when it comes
    return;
  }
  // One queued call serves all the changes made before it runs: if the box goes from A to B to C
  // in one go, C alone is told.
  if (std::exchange(tellPending_, true))
    return;
  // The id is captured instead of this, because the interface may be deleted before the call runs;
  // the lookup then gives null and nothing is told.
  const QAccessible::Id id = QAccessible::uniqueId(this);
  QMetaObject::invokeMethod(
      box(),
      [id] {
        if (auto *self = dynamic_cast<TAccessibleLookupBox *>(QAccessible::accessibleInterface(id)))
          self->tellValue();
      },
      Qt::QueuedConnection);
}

void TAccessibleLookupBox::tellValue() {
  // Cleared before the early return below, or a call that tells nothing would block all later
  // ones.
  tellPending_ = false;
  // Checked again because the focus, the list and the text may have changed since the call was
  // queued.
  if (!box()->hasFocus() || box()->listVisible() || box()->text() == toldValue_)
    return;
  toldValue_ = box()->text();
  // An empty box has no chosen item to move to, so the focus is told on the box itself.
  if (toldValue_.isEmpty()) {
    tellAccessibility(this, QAccessible::Focus);
    return;
  }
  // A choice of its own for each product told: a reader does not read again what it is on.
  QAccessible::deleteAccessibleInterface(choice_);
  // child() and indexOfChild() find the choice by this id, so they follow the replacement; a
  // pointer to the old choice is dead from here on.
  choice_ = QAccessible::registerAccessibleInterface(new TAccessibleLookupChoice(this));
  tellAccessibility(child(1), QAccessible::Focus);
}

void TAccessibleLookupBox::listClosed() {
  // Noting the text first keeps a tellValue() still in the queue silent: it finds nothing new and
  // does not repeat the product.
  toldValue_ = box()->text();
  tellAccessibility(this, QAccessible::Focus);
}

QAccessible::State TAccessibleLookupBox::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.expandable = true;
  state.expanded = box()->listVisible();
  state.collapsed = !state.expanded;
  state.focused = state.focused && !focusTakenByMouse(*box());
  return state;
}

QAccessibleInterface *TAccessibleLookupBox::child(int index) const {
  if (index == 0)
    return QAccessible::queryAccessibleInterface(&box()->dropDownList());
  return index == 1 ? QAccessible::accessibleInterface(choice_) : nullptr;
}

int TAccessibleLookupBox::indexOfChild(const QAccessibleInterface *child) const {
  if (!child)
    return -1;
  // The list is known by its widget, the choice by its registered interface, since a leaf has no
  // object to compare.
  if (child->object() == &box()->dropDownList())
    return 0;
  return child == QAccessible::accessibleInterface(choice_) ? 1 : -1;
}

QStringList TAccessibleLookupBox::actionNames() const {
  return QAccessibleWidget::actionNames() << QAccessibleActionInterface::showMenuAction();
}

// Opening or closing the list, as the mouse does.
void TAccessibleLookupBox::doAction(const QString &actionName) {
  if (actionName != QAccessibleActionInterface::showMenuAction()) {
    QAccessibleWidget::doAction(actionName);
    return;
  }
  if (box()->listVisible())
    box()->closeUp(false);
  else
    box()->dropDown();
}

// -- The drop-down list -----------------------------------------------------------------

TAccessibleLookupList::TAccessibleLookupList(TLookupList *list)
    : QAccessibleWidget(list, QAccessible::List), box_(boxOf(list)) {}

TAccessibleLookupList::~TAccessibleLookupList() {
  // The items point back at this list, so they are deleted with it.
  for (const auto &[row, id] : items_)
    QAccessible::deleteAccessibleInterface(id);
}

TLookupList *TAccessibleLookupList::list() const { return static_cast<TLookupList *>(widget()); }

QAccessibleInterface *TAccessibleLookupList::parent() const {
  // box_ is a QPointer and turns null when the box is destroyed, which leaves Qt's own parent as
  // the answer.
  return box_ ? QAccessible::queryAccessibleInterface(box_.data()) : QAccessibleWidget::parent();
}

TRecordRows TAccessibleLookupList::rows() const {
  TDataSet *ds = list()->dataSet();
  return ds && list()->field() ? TRecordRows::of(*ds) : TRecordRows{};
}

int TAccessibleLookupList::currentRow() const {
  TDataSet *ds = list()->dataSet();
  // With a window starting at table row 40 and its current record at window row 3, this gives 43.
  return ds && list()->field() && ds->windowCount() > 0 ? rows().first + ds->currentRow() : -1;
}

// Goes from table row to window row to the place in the list: with the window starting at 40 and
// the list scrolled to window row 2, table row 45 is window row 5 and shown row 3.
int TAccessibleLookupList::shownRow(int row) const {
  TDataSet *ds = list()->dataSet();
  const int w = ds ? rows().windowRow(*ds, row) : -1;
  const int shown = w - list()->firstShownRow();
  return list()->isVisible() && w >= 0 && shown >= 0 && shown < list()->shownRows() ? shown : -1;
}

int TAccessibleLookupList::childCount() const { return rows().count; }

QAccessibleInterface *TAccessibleLookupList::child(int index) const {
  return index >= 0 && index < childCount() ? item(index) : nullptr;
}

int TAccessibleLookupList::indexOfChild(const QAccessibleInterface *child) const {
  // The cast also turns null or a foreign element into -1.
  auto *entry = dynamic_cast<const TAccessibleLookupItem *>(child);
  return entry && entry->parent() == this && entry->row() < childCount() ? entry->row() : -1;
}

QAccessibleInterface *TAccessibleLookupList::childAt(int x, int y) const {
  const int first = rows().first + list()->firstShownRow();
  // Just the rows in view are tried; a row without a record has an empty rectangle, which contains
  // no point.
  for (int row = first; row < first + list()->shownRows(); ++row)
    if (itemRect(row).contains(x, y))
      return item(row);
  return nullptr;
}

QAccessibleInterface *TAccessibleLookupList::focusChild() const { return highlightedItem(); }

QAccessibleInterface *TAccessibleLookupList::item(int row) const {
  // Made on first request and kept, so a row answers with the same element each time. A new map
  // entry holds 0, which is not a registered id.
  QAccessible::Id &id = items_[row];
  if (!id)
    id = QAccessible::registerAccessibleInterface(
        new TAccessibleLookupItem(const_cast<TAccessibleLookupList *>(this), row));
  return QAccessible::accessibleInterface(id);
}

// Rows the list does not hold have no name: reading them would fetch the whole table.
QString TAccessibleLookupList::itemText(int row) const {
  TDataSet *ds = list()->dataSet();
  TField *field = list()->field();
  const int w = ds ? rows().windowRow(*ds, row) : -1;
  if (!field || w < 0)
    return {};
  try {
    // The scope must last until displayText() has returned, as the field is read for the record it
    // names.
    TDataSet::ActiveRowScope record(*ds, w);
    return QString::fromStdString(field->displayText());
  } catch (const std::exception &) {
    // A record that cannot be read has an empty name, so that no exception escapes into the
    // accessibility caller.
    return {};
  }
}

bool TAccessibleLookupList::itemSelected(int row) const {
  // currentRow() is -1 without records, so a negative row must be refused before the two are
  // compared.
  if (row < 0 || row != currentRow())
    return false;
  if (list()->isVisible())
    return list()->highlighted();
  // While the list is closed its current record may differ from the product in the box, so the row
  // counts as selected when their texts agree.
  return box_ && !box_->text().isEmpty() && itemText(row) == box_->text();
}

bool TAccessibleLookupList::itemShown(int row) const { return shownRow(row) >= 0; }

QRect TAccessibleLookupList::itemRect(int row) const {
  const int shown = shownRow(row);
  if (shown < 0)
    return {};
  const QRect rect = list()->rowRect(shown);
  return QRect(list()->mapToGlobal(rect.topLeft()), rect.size());
}

bool TAccessibleLookupList::boxFocused() const { return box_ && box_->hasFocus(); }

QAccessibleInterface *TAccessibleLookupList::highlightedItem() const {
  const int row = currentRow();
  // itemSelected() refuses -1, so item() is not asked for a negative row here.
  return list()->isVisible() && itemSelected(row) ? item(row) : nullptr;
}
