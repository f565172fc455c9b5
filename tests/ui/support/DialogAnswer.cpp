/*
 * Queues the answer on a zero timer, which fires once the dialog's modal loop runs; a missing
 * dialog, or one still visible afterwards, is recorded as a test failure.
 */
#include "tests/ui/support/DialogAnswer.h"

#include "ui/MessageDialog.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

void answerNextDialog(std::function<void(TMessageDialog &)> answer) {
  QTimer::singleShot(0, [answer = std::move(answer)] {
    auto *dialog = dynamic_cast<TMessageDialog *>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no dialog";
      return;
    }
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    answer(*dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog is still open";
      dialog->done(-1);
    }
  });
}
