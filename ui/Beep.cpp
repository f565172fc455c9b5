/*
 * Beeps through one shared hook, or QApplication while that is empty.
 */
#include "ui/Beep.h"

#include <QApplication>

namespace {
// Built on first call, so static initialisers may use it.
std::function<void()> &hook() {
  static std::function<void()> h;
  return h;
}
} // namespace

void beep() {
  if (hook())
    hook()();
  else
    QApplication::beep();
}

void setBeepHook(std::function<void()> h) { hook() = std::move(h); }
