#include "ui/accessibility/Accessibility.h"

#include "data/Field.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"
#include "ui/Form.h"
#include "ui/LookupList.h"
#include "ui/MessageDialog.h"
#include "ui/accessibility/AccessibleAnnouncement.h"
#include "ui/accessibility/AccessibleGrid.h"
#include "ui/accessibility/AccessibleLineEdit.h"
#include "ui/accessibility/AccessibleLookup.h"
#include "ui/accessibility/ReaderEditable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QWidget>

namespace {
// A dialog's question as a paragraph of text with the question as its name (a label would be
// read with the dialog besides its description).
class TAccessibleMessageText : public QAccessibleWidget {
public:
  explicit TAccessibleMessageText(TMessageText *text) : QAccessibleWidget(text, QAccessible::Paragraph) {}
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? static_cast<QLabel *>(widget())->text() : QAccessibleWidget::text(t);
  }
};

// The toolkit asks by class name, from the most derived up; the combo box, its
// list, the edits, the window and a dialog's question have none of their own
// and come as their Qt classes. A window is a frame with its title, which a
// screen reader reads as the window's title.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object) {
  if (className == QLatin1String("TDBGrid"))
    if (auto *grid = qobject_cast<TDBGrid *>(object))
      return new TAccessibleGrid(grid);
  if (className == QLatin1String("QLineEdit"))
    if (auto *edit = qobject_cast<QLineEdit *>(object); edit && dynamic_cast<TReaderEditable *>(edit))
      return new TAccessibleLineEdit(edit);
  if (className == QLatin1String("QLabel"))
    if (auto *text = dynamic_cast<TMessageText *>(object))
      return new TAccessibleMessageText(text);
  if (className == QLatin1String("QWidget")) {
    if (auto *box = dynamic_cast<TDBLookupComboBox *>(object))
      return new TAccessibleLookupBox(box);
    if (auto *list = dynamic_cast<TLookupList *>(object))
      return new TAccessibleLookupList(list);
    if (auto *form = dynamic_cast<TForm *>(object))
      return new QAccessibleWidget(form, QAccessible::Window);
  }
  return nullptr;
}

bool reportsText(QAccessible::Event type) {
  switch (type) {
  case QAccessible::TextCaretMoved:
  case QAccessible::TextSelectionChanged:
  case QAccessible::TextInserted:
  case QAccessible::TextRemoved:
  case QAccessible::TextUpdated: return true;
  default: return false;
  }
}

const QObject *quietControl = nullptr;
QAccessible::UpdateHandler outerHandler = nullptr;

void passOnUnlessQuiet(QAccessibleEvent *event) {
  if (event->object() == quietControl && reportsText(event->type()))
    return;
  if (outerHandler) {
    outerHandler(event);
    return;
  }
  // The toolkit's own delivery, to the desktop's bridge, is what runs without a handler.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(passOnUnlessQuiet);
}

QPointer<QWidget> &focusedByMouse() {
  static QPointer<QWidget> control;
  return control;
}

// Notes the control that takes the focus by a mouse press (or while a button is held: a press
// that opens a grid's editor), until a key reaches it or the focus leaves it.
class TMouseFocusWatch : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    switch (event->type()) {
    case QEvent::FocusIn:
      if (watched->isWidgetType() && (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason ||
                                      QGuiApplication::mouseButtons() != Qt::NoButton))
        focusedByMouse() = static_cast<QWidget *>(watched);
      break;
    case QEvent::KeyPress:
    case QEvent::FocusOut:
      if (watched == focusedByMouse())
        focusedByMouse() = nullptr;
      break;
    default: break;
    }
    return false;
  }
};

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

void announce(QWidget &about, const QString &message) {
  if (!accessibilityListening() || message.isEmpty())
    return;
  static QHash<QWidget *, QAccessible::Id> announcements; // one for each window, while it lives
  QWidget *window = about.window();
  QAccessible::Id &id = announcements[window];
  if (!id) {
    id = QAccessible::registerAccessibleInterface(new TAccessibleAnnouncement(window));
    QObject::connect(window, &QObject::destroyed,
                     [window] { QAccessible::deleteAccessibleInterface(announcements.take(window)); });
  }
  auto *announcement = static_cast<TAccessibleAnnouncement *>(QAccessible::accessibleInterface(id));
  announcement->setMessage(message);
  tellAccessibility(announcement, QAccessible::ObjectShow);
}

void installAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(accessibleFactory);
    if (QCoreApplication *application = QGuiApplication::instance())
      application->installEventFilter(new TMouseFocusWatch(application)); // freed with it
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
// selection and of its text, for those that read them; a screen reader hears
// it as the focus on the chosen item (TAccessibleLookupBox).
void accessibleLookupValueChanged(TDBLookupComboBox &box, const QString &before) {
  if (!accessibilityListening() || box.text() == before)
    return;
  QAccessibleValueChangeEvent value(&box, box.text());
  tellAccessibility(value);
  QAccessibleTextUpdateEvent text(&box, 0, before, box.text());
  tellAccessibility(text);
  if (auto *iface = dynamic_cast<TAccessibleLookupBox *>(QAccessible::queryAccessibleInterface(&box)))
    iface->valueChanged();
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
  else if (auto *iface = dynamic_cast<TAccessibleLookupBox *>(QAccessible::queryAccessibleInterface(&box));
           iface && box.hasFocus())
    iface->listClosed();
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

bool focusTakenByMouse(const QWidget &control) { return focusedByMouse() == &control && control.hasFocus(); }

void giveReaderLineBreaks(QWidget &window) {
  for (QLabel *label : window.findChildren<QLabel *>()) {
    QString text = label->text();
    if (!text.contains(u'\r'))
      continue;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    label->setAccessibleName(text);
  }
}

void nameAfterField(QWidget &control, const TField *field) {
  control.setAccessibleName(field ? QString::fromStdString(field->displayLabel()) : QString());
}

TQuietTextScope::TQuietTextScope(const QObject &control) : outer_(quietControl) {
  if (!outer_)
    outerHandler = QAccessible::installUpdateHandler(passOnUnlessQuiet);
  quietControl = &control;
}

TQuietTextScope::~TQuietTextScope() {
  quietControl = outer_;
  if (!outer_)
    QAccessible::installUpdateHandler(outerHandler);
}
