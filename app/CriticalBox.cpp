/*
 * Shows a failure to the user or hands it to a test. A set hook takes the title and text first,
 * then a log file named in the environment; with neither, a modal box runs until it is answered.
 * The hook is shared by the whole process.
 */
#include "app/CriticalBox.h"

#include "app/TestHarness.h"
#include "ui/accessibility/Accessibility.h"

#include <QFile>
#include <QMessageBox>

namespace {
CriticalBoxHook &hook() {
  // Made at the first call, so a hook may be set before main begins.
  static CriticalBoxHook h;
  return h;
}

bool appendToBoxLog(const QString &title, const QString &text) {
  const QByteArray logFile = testHarness() ? qgetenv("SKLAD_BOX_LOG") : QByteArray();
  if (logFile.isEmpty())
    return false;
  QFile log(QString::fromLocal8Bit(logFile));
  if (log.open(QIODevice::Append))
    log.write(("BOX " + title + "\n" + text + "\nEND\n").toUtf8());
  return true;
}
} // namespace

void showCriticalBox(const QString &title, const QString &text) {
  if (hook()) {
    hook()(title, text);
    return;
  }
  if (appendToBoxLog(title, text))
    return;
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText); // a failure's text is shown as it is, never taken for markup
  box.setWindowModality(Qt::ApplicationModal);
  giveReaderLineBreaks(box);
  box.exec();
}

void setCriticalBoxHook(CriticalBoxHook h) { hook() = std::move(h); }
