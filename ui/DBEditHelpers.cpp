#include "ui/DBEditKeys.h"

#include <QKeyEvent>

char32_t typedCharacter(const QKeyEvent *event) {
  const QList<uint> text = event->text().toUcs4();
  return !text.isEmpty() && text.front() >= 32 && text.front() != 0x7f ? text.front() : 0;
}
