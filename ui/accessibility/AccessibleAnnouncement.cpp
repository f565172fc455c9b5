/*
 * Builds a message and the status line around it as a pair that point at each other: the message's
 * constructor registers the line with the toolkit and its destructor deletes it, so the line's
 * bare pointer does not outlive the message. Asked for parents, a reader climbs from message to
 * line to window; asked for children, the line gives the message back.
 */
#include "ui/accessibility/AccessibleAnnouncement.h"

namespace {
// The status line that holds the message, its one child.
class TAccessibleStatusLine : public QAccessibleInterface {
public:
  explicit TAccessibleStatusLine(TAccessibleAnnouncement *message) : message_(message) {}

  bool isValid() const override { return message_->isValid(); }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return message_->window(); }
  // Null once the window is gone, as the message watches it through a QPointer; isValid() turns
  // false at the same moment.
  QAccessibleInterface *parent() const override {
    QWidget *window = message_->windowWidget();
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
  }
  QAccessibleInterface *child(int index) const override { return index == 0 ? message_ : nullptr; }
  int childCount() const override { return 1; }
  int indexOfChild(const QAccessibleInterface *child) const override { return child == message_ ? 0 : -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text) const override { return {}; }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::StatusBar; }
  QAccessible::State state() const override { return {}; }

private:
  TAccessibleAnnouncement *message_;
};
} // namespace

TAccessibleAnnouncement::TAccessibleAnnouncement(QWidget *window)
    : window_(window),
      statusLine_(QAccessible::registerAccessibleInterface(new TAccessibleStatusLine(this))) {}

TAccessibleAnnouncement::~TAccessibleAnnouncement() { QAccessible::deleteAccessibleInterface(statusLine_); }

// Looked up by id at each call, so an unregistered line gives nullptr, not a stale pointer.
QAccessibleInterface *TAccessibleAnnouncement::parent() const {
  return QAccessible::accessibleInterface(statusLine_);
}
