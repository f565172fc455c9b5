#include "ui/DBEditHelpers.h"

#include <QKeyEvent>

char32_t typedCharacter(const QKeyEvent *event) {
  const QList<uint> text = event->text().toUcs4();
  return !text.isEmpty() && text.front() >= 32 && text.front() != 0x7f ? text.front() : 0;
}

Qt::Alignment qtAlignment(TAlignment alignment) {
  switch (alignment) {
  case TAlignment::Right:
    return Qt::AlignRight | Qt::AlignVCenter;
  case TAlignment::Center:
    return Qt::AlignHCenter | Qt::AlignVCenter;
  case TAlignment::Left:
    break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}
