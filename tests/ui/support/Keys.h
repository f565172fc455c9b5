#pragma once
#include <QString>
#include <QWidget>

// Types text into a widget one character at a time. Characters beyond
// Latin-1 go as key events with Qt::Key_unknown and the text, because
// QTest::keyClicks cannot send them.
void typeText(QWidget *widget, const QString &text);
