/*
 * Presents a lookup combo box and its drop-down list to a screen reader as a combo box whose one
 * child is a list of items. The box reads its value and open state from the widget and opens or
 * closes the list on request. The list makes an item for a shown row when one is first asked for,
 * and keeps it by its position on the screen, not by record. Items hold no data: each question
 * goes back to the list, which works out the record from its first shown row. They point to the
 * list, so it deletes them in its destructor.
 */
#include "ui/accessibility/AccessibleLookup.h"

#include "data/DataSet.h"
#include "data/Field.h"
#include "ui/DBLookupComboBox.h"
#include "ui/LookupList.h"

#include <QApplication>

#include <exception>

namespace {
// An item of the drop-down list, by the row it is shown in.
class TAccessibleLookupItem : public QAccessibleInterface {
public:
  TAccessibleLookupItem(TAccessibleLookupList *list, int row) : list_(list), row_(row) {}

  // An item is kept when the list comes to show fewer rows; it is merely invalid until its row is
  // shown again.
  bool isValid() const override { return list_->isValid() && row_ < list_->childCount(); }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return list_->window(); }
  QAccessibleInterface *parent() const override { return list_; }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? list_->itemText(row_) : QString();
  }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override { return list_->itemRect(row_); }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    state.selected = list_->itemSelected(row_);
    // itemSelected() is false while the list is hidden, so no item claims the focus in a closed
    // list.
    state.focused = state.selected;
    state.invisible = !list_->list()->isVisible();
    return state;
  }

  int row() const { return row_; }

private:
  TAccessibleLookupList *list_;
  int row_;
};

// Finds the combo box that owns the list by comparing the address of each box's drop-down list,
// going through all widgets of the application. Gives nullptr when no box has this list.
TDBLookupComboBox *boxOf(const TLookupList *list) {
  for (QWidget *widget : QApplication::allWidgets())
    if (auto *box = dynamic_cast<TDBLookupComboBox *>(widget); box && &box->dropDownList() == list)
      return box;
  return nullptr;
}
} // namespace

// -- The combo box -----------------------------------------------------------------

TAccessibleLookupBox::TAccessibleLookupBox(TDBLookupComboBox *box)
    : QAccessibleWidget(box, QAccessible::ComboBox) {}

TDBLookupComboBox *TAccessibleLookupBox::box() const { return static_cast<TDBLookupComboBox *>(widget()); }

void *TAccessibleLookupBox::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface)
    return static_cast<QAccessibleTextInterface *>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString TAccessibleLookupBox::text(QAccessible::Text t) const {
  if (t == QAccessible::Value)
    return box()->text();
  // A name set on the widget itself wins; the field's label comes next, and without a field the
  // base class answers.
  if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
    if (const TField *field = box()->field())
      return QString::fromStdString(field->displayLabel());
  return QAccessibleWidget::text(t);
}

QString TAccessibleLookupBox::shownText() const { return box()->text(); }

QAccessible::State TAccessibleLookupBox::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.expandable = true;
  state.expanded = box()->listVisible();
  state.collapsed = !state.expanded;
  return state;
}

QAccessibleInterface *TAccessibleLookupBox::child(int index) const {
  return index == 0 ? QAccessible::queryAccessibleInterface(&box()->dropDownList()) : nullptr;
}

// Comparing the underlying widgets avoids creating the list's interface just to look for it.
int TAccessibleLookupBox::indexOfChild(const QAccessibleInterface *child) const {
  return child && child->object() == &box()->dropDownList() ? 0 : -1;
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
  // The items have no QObject whose destruction would make Qt drop them, so they are deleted here,
  // before their pointer to this list dangles.
  for (QAccessible::Id id : items_)
    QAccessible::deleteAccessibleInterface(id);
}

TLookupList *TAccessibleLookupList::list() const { return static_cast<TLookupList *>(widget()); }

QAccessibleInterface *TAccessibleLookupList::parent() const {
  // box_ turns null by itself when the combo box is destroyed, and the list then falls back to its
  // ordinary widget parent.
  return box_ ? QAccessible::queryAccessibleInterface(box_.data()) : QAccessibleWidget::parent();
}

int TAccessibleLookupList::childCount() const { return list()->shownRows(); }

QAccessibleInterface *TAccessibleLookupList::child(int index) const {
  return index >= 0 && index < childCount() ? item(index) : nullptr;
}

int TAccessibleLookupList::indexOfChild(const QAccessibleInterface *child) const {
  auto *entry = dynamic_cast<const TAccessibleLookupItem *>(child);
  // The parent check keeps out items of another list, whose row numbers would look just as valid;
  // the row check keeps out items beyond the rows now shown.
  return entry && entry->parent() == this && entry->row() < childCount() ? entry->row() : -1;
}

QAccessibleInterface *TAccessibleLookupList::childAt(int x, int y) const {
  // The point is in screen coordinates, as are the rectangles from itemRect(). Those are empty
  // while the list is hidden, so nothing is found then.
  for (int row = 0; row < childCount(); ++row)
    if (itemRect(row).contains(x, y))
      return item(row);
  return nullptr;
}

QAccessibleInterface *TAccessibleLookupList::focusChild() const { return highlightedItem(); }

// Callers must pass a row from 0 to childCount() - 1, as it is not checked here. Id 0 marks a row
// not asked for yet: if row 3 is the first one wanted, the vector grows to four entries and only
// the last gets an item. After scrolling, the same item stands for another record.
QAccessibleInterface *TAccessibleLookupList::item(int shownRow) const {
  if (items_.size() <= static_cast<std::size_t>(shownRow))
    items_.resize(shownRow + 1, 0);
  QAccessible::Id &id = items_[shownRow];
  if (!id)
    id = QAccessible::registerAccessibleInterface(
        new TAccessibleLookupItem(const_cast<TAccessibleLookupList *>(this), shownRow));
  return QAccessible::accessibleInterface(id);
}

QString TAccessibleLookupList::itemText(int shownRow) const {
  TDataSet *ds = list()->dataSet();
  TField *field = list()->field();
  if (!ds || !field || shownRow < 0 || shownRow >= childCount())
    return {};
  try {
    // displayText() takes no row, so the record has to be made the active one, and the scope
    // object must live until the text is read. With 20 as the first shown row, shown row 3 reads
    // record 23.
    TDataSet::ActiveRowScope record(*ds, list()->firstShownRow() + shownRow);
    return QString::fromStdString(field->displayText());
  } catch (const std::exception &) {
    // A failed read gives an empty name, so that no exception passes into the accessibility code
    // that asked.
    return {};
  }
}

bool TAccessibleLookupList::itemSelected(int shownRow) const {
  TDataSet *ds = list()->dataSet();
  // The highlight is the data set's current record, turned into a shown row: with 20 shown first
  // and 23 current, only row 3 is selected. A current record outside the shown rows selects none.
  return ds && list()->isVisible() && list()->highlighted() && shownRow >= 0 && shownRow < childCount() &&
         list()->firstShownRow() + shownRow == ds->currentRow();
}

QRect TAccessibleLookupList::itemRect(int shownRow) const {
  if (!list()->isVisible() || shownRow < 0 || shownRow >= childCount())
    return {};
  const QRect row = list()->rowRect(shownRow);
  // rowRect() is relative to the list, while accessibility rectangles are in screen coordinates,
  // so the corner is mapped and the size kept.
  return QRect(list()->mapToGlobal(row.topLeft()), row.size());
}

QAccessibleInterface *TAccessibleLookupList::highlightedItem() const {
  for (int row = 0; row < childCount(); ++row)
    if (itemSelected(row))
      return item(row);
  return nullptr;
}
