#pragma once
#include <exception>
#include <functional>
#include <utility>

// Where a failure raised while an event is handled goes: the application's
// error box (installed by TApplication). Our widgets run their event
// handlers through handleEvent(), so that a failure ends the handler at our
// own boundary and never unwinds through the toolkit's frames.
void reportError(const std::exception &failure);
void setErrorReporter(std::function<void(const std::exception &)> reporter);

// Runs f; a failure is reported and false returned.
template <class F> bool handleEvent(F &&f) {
  try {
    std::forward<F>(f)();
    return true;
  } catch (const std::exception &failure) {
    reportError(failure);
    return false;
  }
}
