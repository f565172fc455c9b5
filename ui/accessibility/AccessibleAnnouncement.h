#pragma once
#include "ui/accessibility/AccessibleLeaf.h"

#include <QPointer>
#include <QWidget>

// What a screen reader is given to speak whatever has the focus (the
// record's editing state, when it changes): a message of role notification
// in a status line of the window, shown with the message as its name. A
// message in a status line is spoken as it is, without its role. Neither is
// a child of the window, so that nothing reads them but the event.
class TAccessibleAnnouncement : public TAccessibleLeaf {
public:
  explicit TAccessibleAnnouncement(QWidget *window);
  ~TAccessibleAnnouncement() override;

  void setMessage(const QString &message) { message_ = message; }

  bool isValid() const override { return !window_.isNull(); }
  QWindow *window() const override { return window_ ? window_->windowHandle() : nullptr; }
  QAccessibleInterface *parent() const override;
  QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? message_ : QString(); }
  QRect rect() const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override { return {}; }

  QWidget *windowWidget() const { return window_; }

private:
  QPointer<QWidget> window_;
  QString message_;
  QAccessible::Id statusLine_;
};
