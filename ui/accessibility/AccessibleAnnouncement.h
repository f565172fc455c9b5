#pragma once
#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

// What a screen reader is given to speak whatever has the focus (the
// record's editing state, when it changes): a message of role notification
// in a status line of the window, shown with the message as its name. A
// message in a status line is spoken as it is, without its role. Neither is
// a child of the window, so that nothing reads them but the event.
class TAccessibleAnnouncement : public QAccessibleInterface {
public:
  explicit TAccessibleAnnouncement(QWidget *window);
  ~TAccessibleAnnouncement() override;

  void setMessage(const QString &message) { message_ = message; }

  bool isValid() const override { return !window_.isNull(); }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return window_ ? window_->windowHandle() : nullptr; }
  QAccessibleInterface *parent() const override;
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? message_ : QString(); }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override { return {}; }

  QWidget *windowWidget() const { return window_; }

private:
  QPointer<QWidget> window_;
  QString message_;
  QAccessible::Id statusLine_;
};
