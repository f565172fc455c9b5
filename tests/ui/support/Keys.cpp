/*
 * Sends ASCII characters as key clicks and everything from 0x80 up as a press and release carrying
 * the text.
 */
#include "tests/ui/support/Keys.h"

#include <QTest>

void typeText(QWidget *widget, const QString &text) {
  for (QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClick(widget, ch.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
}
