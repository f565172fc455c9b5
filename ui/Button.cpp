#include "ui/Button.h"

#include "ui/ErrorReporter.h"

#include <QKeyEvent>
#include <QMouseEvent>

TButton::TButton(QWidget *parent) : QPushButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoDefault(false);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onClick)
      handleEvent(onClick);
  });
}

void TButton::mousePressEvent(QMouseEvent *event) {
  // The toolkit has already moved the focus here; a control that refused to
  // let it go has taken it back by now.
  if (event->button() == Qt::LeftButton && !hasFocus()) {
    event->accept();
    return;
  }
  QPushButton::mousePressEvent(event);
}

void TButton::keyPressEvent(QKeyEvent *event) {
  const Qt::KeyboardModifiers held =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (held) {
      event->ignore();
      return;
    }
    click();
    return;
  case Qt::Key_Right:
  case Qt::Key_Down: focusNextPrevChild(true); return;
  case Qt::Key_Left:
  case Qt::Key_Up: focusNextPrevChild(false); return;
  default: QPushButton::keyPressEvent(event);
  }
}
