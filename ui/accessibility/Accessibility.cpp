#include "ui/accessibility/Accessibility.h"

#include "data/Field.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"
#include "ui/LookupList.h"
#include "ui/accessibility/AccessibleGrid.h"
#include "ui/accessibility/AccessibleLineEdit.h"
#include "ui/accessibility/AccessibleLookup.h"
#include "ui/accessibility/ReaderEditable.h"

#include <QAccessible>
#include <QLineEdit>
#include <QWidget>

namespace {
// The toolkit asks by class name, from the most derived up; the combo box, its
// list and the edits have none of their own and come as their Qt classes.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object) {
  if (className == QLatin1String("TDBGrid"))
    if (auto *grid = qobject_cast<TDBGrid *>(object))
      return new TAccessibleGrid(grid);
  if (className == QLatin1String("QLineEdit"))
    if (auto *edit = qobject_cast<QLineEdit *>(object); edit && dynamic_cast<TReaderEditable *>(edit))
      return new TAccessibleLineEdit(edit);
  if (className == QLatin1String("QWidget")) {
    if (auto *box = dynamic_cast<TDBLookupComboBox *>(object))
      return new TAccessibleLookupBox(box);
    if (auto *list = dynamic_cast<TLookupList *>(object))
      return new TAccessibleLookupList(list);
  }
  return nullptr;
}

std::function<void(QAccessibleEvent &)> &eventHook() {
  static std::function<void(QAccessibleEvent &)> hook;
  return hook;
}
} // namespace

bool accessibilityListening() { return eventHook() || QAccessible::isActive(); }

void tellAccessibility(QAccessibleEvent &event) {
  if (eventHook())
    eventHook()(event);
  else
    QAccessible::updateAccessibility(&event);
}

void tellAccessibility(QAccessibleInterface *about, QAccessible::Event type) {
  if (!about)
    return;
  QAccessibleEvent event(about, type);
  tellAccessibility(event);
}

void setAccessibilityEventHook(std::function<void(QAccessibleEvent &)> hook) {
  eventHook() = std::move(hook);
}

void installAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  (void)installed;
}

void accessibleGridChanged(TDBGrid &grid) {
  if (!accessibilityListening())
    return;
  if (auto *table = dynamic_cast<TAccessibleGrid *>(QAccessible::queryAccessibleInterface(&grid)))
    table->scheduleUpdate(false);
}

void accessibleGridFocused(TDBGrid &grid) {
  if (!accessibilityListening())
    return;
  if (auto *table = dynamic_cast<TAccessibleGrid *>(QAccessible::queryAccessibleInterface(&grid)))
    table->scheduleUpdate(true);
}

// A combo box's value change is passed on as a change of its name and
// selection, which makes a screen reader read the box again; the text change
// serves those that read its text.
void accessibleLookupValueChanged(TDBLookupComboBox &box, const QString &before) {
  if (!accessibilityListening() || box.text() == before)
    return;
  QAccessibleValueChangeEvent value(&box, box.text());
  tellAccessibility(value);
  QAccessibleTextUpdateEvent text(&box, 0, before, box.text());
  tellAccessibility(text);
}

void accessibleLookupExpandedChanged(TDBLookupComboBox &box) {
  if (!accessibilityListening())
    return;
  QAccessible::State changed;
  changed.expanded = changed.collapsed = true;
  QAccessibleStateChangeEvent event(&box, changed);
  tellAccessibility(event);
  if (box.listVisible())
    accessibleListHighlightChanged(box.dropDownList());
  else if (box.hasFocus())
    tellAccessibility(QAccessible::queryAccessibleInterface(&box), QAccessible::Focus);
}

// The list never takes the keyboard focus from its box; the highlighted item
// is reported as focused all the same, so a screen reader reads it.
void accessibleListHighlightChanged(TLookupList &list) {
  if (!accessibilityListening() || !list.isVisible())
    return;
  auto *iface = dynamic_cast<TAccessibleLookupList *>(QAccessible::queryAccessibleInterface(&list));
  QAccessibleInterface *item = iface ? iface->highlightedItem() : nullptr;
  tellAccessibility(item, QAccessible::Selection);
  tellAccessibility(item, QAccessible::Focus);
}

void nameAfterField(QWidget &control, const TField *field) {
  control.setAccessibleName(field ? QString::fromStdString(field->displayLabel()) : QString());
}
