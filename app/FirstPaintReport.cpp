/*
 * Watches the whole application's events for the first paint in one window, then prints the time
 * and closes that window. The window owns the object as its QObject child.
 */
#include "app/FirstPaintReport.h"

#include "app/TestHarness.h"

#include <QApplication>
#include <QEvent>

#include <chrono>
#include <cstdio>

FirstPaintReport *FirstPaintReport::installIfRequested(QWidget *window) {
  if (!testHarness() || qEnvironmentVariableIsEmpty("SKLAD_FIRST_PAINT_EXIT"))
    return nullptr;
  return new FirstPaintReport(window);
}

FirstPaintReport::FirstPaintReport(QWidget *window) : QObject(window), window_(window) {
  qApp->installEventFilter(this);
}

bool FirstPaintReport::eventFilter(QObject *watched, QEvent *event) {
  // Child widgets get paint events of their own, so the widget's top-level window is compared.
  if (!scheduled_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
      static_cast<QWidget *>(watched)->window() == window_) {
    // The rest of the window paints in the same pass; report once it is done.
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &FirstPaintReport::report, Qt::QueuedConnection);
  }
  // False passes the event on to its receiver.
  return false;
}

void FirstPaintReport::report() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::printf("first-paint %lld\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  std::fflush(stdout);
  // Removed before the close, whose events need no watching.
  qApp->removeEventFilter(this);
  if (window_)
    window_->close();
}
