/*
 * Remembers the active window and its focused widget, and on destruction reactivates that window
 * if still visible, refocusing the widget if it still belongs there.
 */
#include "ui/ModalScope.h"

#include <QApplication>

TModalScope::TModalScope() : window_(QApplication::activeWindow()) {
  if (window_)
    focus_ = window_->focusWidget();
}

TModalScope::~TModalScope() {
  if (!window_ || !window_->isVisible())
    return;
  window_->activateWindow();
  if (focus_ && focus_->window() == window_ && window_->focusWidget() != focus_)
    focus_->setFocus(Qt::ActiveWindowFocusReason);
}
