#pragma once
#include <QPointer>
#include <QWidget>

// Lives while a modal box is up: it notes the window that was active and the
// control that had its focus, and gives both back when the box has closed,
// so the user carries on where they were.
class TModalScope {
public:
  TModalScope();
  ~TModalScope();
  TModalScope(const TModalScope &) = delete;
  TModalScope &operator=(const TModalScope &) = delete;

private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focus_;
};
