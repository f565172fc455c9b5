#pragma once
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>

// Makes a shown window the active one and waits until the platform has
// activated it too: until then a focus request inside it gives no focus.
// The wait ends on the activation itself, however long a loaded machine takes
// to deliver it (a minute at most, for a window that is never activated).
// False when the window did not become active. (Inline: the program's tests
// share the main window's fixture.)
inline bool activateWindow(QWidget *window) {
  QApplication::setActiveWindow(window);
  const QWindow *handle = window->windowHandle();
  auto active = [&] { return handle && handle->isActive() && QApplication::activeWindow() == window; };
  if (active())
    return true;
  QEventLoop loop;
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &loop, [&] {
    if (active())
      loop.quit();
  });
  QTimer::singleShot(std::chrono::minutes(1), &loop, &QEventLoop::quit);
  loop.exec();
  return active();
}
