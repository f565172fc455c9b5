#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

// A seam for tests and the start-up benchmark: with the environment variable
// SKLAD_FIRST_PAINT_EXIT set, once the main window has been painted for the
// first time the program prints "first-paint <monotonic clock in ns>" on
// standard output and closes the main window, which ends the program as
// the user closing it would.
class FirstPaintReport : public QObject {
public:
  // Watches the window when the environment asks for it; nullptr otherwise.
  static FirstPaintReport *installIfRequested(QWidget *window);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  explicit FirstPaintReport(QWidget *window);
  void report();

  QPointer<QWidget> window_;
  bool scheduled_ = false;
};
