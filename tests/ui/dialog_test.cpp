// The message dialog, shown for real and answered with key events.
#include "tests/ui/support/DialogAnswer.h"
#include "ui/Button.h"
#include "ui/MessageDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// The modifiers default to none, so a case in the table can name just a key, as in
// {Qt::Key_Return}.
struct Keystroke {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Shows the dialog and, once it is up, runs `answer` on it; returns its result.
int ask(TMsgDlgButtons buttons, const std::function<void(TMessageDialog &)> &answer,
        const QString &message = QStringLiteral("Вы действительно хотите удалить запись?")) {
  // The answer has to be arranged first, because messageDlg returns only when the dialog has been
  // answered. The callback runs while messageDlg is still waiting and must therefore end the
  // dialog itself, by keys, close() or done().
  answerNextDialog(answer);
  return messageDlg(message, TMsgDlgType::Confirmation, buttons, 0);
}

// Sends the keys one by one, as a user would, and drops the rest once one of them has closed the
// dialog.
void press(TMessageDialog &dialog, const std::vector<Keystroke> &keys) {
  for (const Keystroke &k : keys) {
    if (!dialog.isVisible())
      return;
    // The target is looked up again for every key because Tab and the arrows move the focus. In
    // "Tab then Enter" the Tab goes to Yes and the Return to No, which gives mrNo. With no focused
    // widget the dialog itself gets the key.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    QTest::keyClick(target, k.key, k.modifiers);
  }
}

// One dialog to answer: its buttons, the keys sent to it and the result expected; `what` names the
// case in a failure message.
struct KeyCase {
  const char *what;
  TMsgDlgButtons buttons;
  std::vector<Keystroke> keys;
  int result;
};
} // namespace

TEST(MessageDialog, AnswersByKeys) {
  const TMsgDlgButtons yesNo = mbYes | mbNo, okCancel = mbOK | mbCancel;
  // The last two cases follow the letter with keys that give another result than the letter would.
  // N must leave the dialog open, so that Tab moves from OK to Cancel and Return yields mrCancel;
  // had N answered, the result would not be mrCancel.
  const KeyCase cases[] = {
      {"Enter at once", yesNo, {{Qt::Key_Return}}, mrYes},
      {"keypad Enter", yesNo, {{Qt::Key_Enter, Qt::KeypadModifier}}, mrYes},
      {"Space at once", yesNo, {{Qt::Key_Space}}, mrYes},
      {"Esc", yesNo, {{Qt::Key_Escape}}, mrNo},
      {"n", yesNo, {{Qt::Key_N}}, mrNo},
      {"N", yesNo, {{Qt::Key_N, Qt::ShiftModifier}}, mrNo},
      {"y", yesNo, {{Qt::Key_Y}}, mrYes},
      {"Y", yesNo, {{Qt::Key_Y, Qt::ShiftModifier}}, mrYes},
      {"Tab then Enter", yesNo, {{Qt::Key_Tab}, {Qt::Key_Return}}, mrNo},
      {"Tab twice wraps back to Yes", yesNo, {{Qt::Key_Tab}, {Qt::Key_Tab}, {Qt::Key_Return}}, mrYes},
      {"Shift+Tab wraps to No", yesNo, {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Space}}, mrNo},
      {"Right then Space", yesNo, {{Qt::Key_Right}, {Qt::Key_Space}}, mrNo},
      {"Down, Up then Enter", yesNo, {{Qt::Key_Down}, {Qt::Key_Up}, {Qt::Key_Return}}, mrYes},
      {"OK: Enter at once", okCancel, {{Qt::Key_Return}}, mrOk},
      {"OK: Esc", okCancel, {{Qt::Key_Escape}}, mrCancel},
      {"OK: y is no hot key", okCancel, {{Qt::Key_Y}, {Qt::Key_Return}}, mrOk},
      {"OK: n is no hot key", okCancel, {{Qt::Key_N}, {Qt::Key_Tab}, {Qt::Key_Return}}, mrCancel},
  };
  // Each case gets a new dialog, so its keys start from the initial focus and not from where the
  // previous case left it.
  for (const KeyCase &c : cases)
    EXPECT_EQ(ask(c.buttons, [&c](TMessageDialog &d) { press(d, c.keys); }), c.result) << c.what;
}

TEST(MessageDialog, ClosingTheWindowAnswersCancel) {
  // With Yes and No there is no Cancel button, yet closing the window still gives mrCancel,
  // whereas Esc gives mrNo there.
  for (TMsgDlgButtons buttons : {mbYes | mbNo, mbOK | mbCancel})
    EXPECT_EQ(ask(buttons, [](TMessageDialog &d) { d.close(); }), mrCancel);
}

TEST(MessageDialog, ShowsTitleIconMessageAndOneCentredRowOfEqualButtons) {
  // The checks run inside the callback because the dialog can be examined only while it is up;
  // done() then ends it.
  ask(mbYes | mbNo, [](TMessageDialog &d) {
    EXPECT_EQ(d.windowTitle(), "Confirm");
    EXPECT_EQ(d.minimumSize(), d.maximumSize()); // fixed size
    EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
    TButton *yes = d.button(mbYes), *no = d.button(mbNo);
    ASSERT_TRUE(yes && no);
    EXPECT_EQ(d.button(mbOK), nullptr);
    EXPECT_EQ(yes->text(), "&Yes");
    EXPECT_EQ(no->text(), "&No");
    EXPECT_LT(yes->x(), no->x());
    EXPECT_EQ(yes->y(), no->y());
    EXPECT_EQ(yes->width(), no->width());
    // Compares the left margin with the right one. QRect::right() is the last pixel inside, hence
    // the extra 1: in a dialog 300 wide, with No ending at pixel 229, the right margin is 300 -
    // 229 - 1 = 70, which Yes at x = 70 matches. One pixel is allowed for an odd remainder.
    EXPECT_LE(std::abs(yes->x() - (d.width() - no->geometry().right() - 1)), 1); // the row is centred
    EXPECT_EQ(d.defaultButton(), yes);
    EXPECT_EQ(d.cancelButton(), no);
    EXPECT_EQ(QApplication::focusWidget(), yes);
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // The Manhattan length adds the horizontal and vertical offsets, so 2 leaves one pixel of
    // rounding in each direction.
    EXPECT_LE((d.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(d.windowModality(), Qt::ApplicationModal);
    bool shown = false, question = false;
    // Rendered from the dialog's own style at that style's message box icon size, so that it can
    // be compared pixel for pixel with the label's picture.
    const QImage questionIcon =
        d.style()
            ->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, &d)
            .pixmap(d.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &d))
            .toImage();
    // The text and the icon may be in different labels, so matches are gathered over all of them.
    // The isNull test keeps a label without a picture from equalling an empty icon.
    for (QLabel *label : d.findChildren<QLabel *>()) {
      shown |= label->text() == "Вы действительно хотите удалить запись?";
      question |= !label->pixmap().isNull() && label->pixmap().toImage() == questionIcon;
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(question);
    d.done(mrNo);
  });
  ask(mbOK | mbCancel, [](TMessageDialog &d) {
    EXPECT_EQ(d.button(mbOK)->text(), "OK");
    EXPECT_EQ(d.button(mbCancel)->text(), "Cancel");
    EXPECT_LT(d.button(mbOK)->x(), d.button(mbCancel)->x());
    EXPECT_EQ(d.defaultButton(), d.button(mbOK));
    EXPECT_EQ(d.cancelButton(), d.button(mbCancel));
    EXPECT_EQ(QApplication::focusWidget(), d.button(mbOK));
    d.done(mrCancel);
  });
}

// A screen reader reads a dialog's loose labels only when they are long, and its description
// besides: the question, whatever its length, is the description, shown in a paragraph.
TEST(MessageDialog, AScreenReaderIsGivenTheQuestionWithTheDialog) {
  ask(
      mbOK | mbCancel,
      [](TMessageDialog &d) {
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(&d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog);
        EXPECT_EQ(dialog->text(QAccessible::Name), "Confirm");
        EXPECT_EQ(dialog->text(QAccessible::Description), "Delete record?");
        // Shown in a paragraph, which a reader does not read again as a loose label.
        std::vector<QAccessible::Role> questions;
        for (QLabel *label : d.findChildren<QLabel *>())
          if (label->text() == "Delete record?") {
            QAccessibleInterface *text = QAccessible::queryAccessibleInterface(label);
            questions.push_back(text->role());
            EXPECT_EQ(text->text(QAccessible::Name), "Delete record?");
          }
        // Comparing the whole list also checks the count: no label with the question, or two of
        // them, fails as a wrong role does.
        EXPECT_EQ(questions, std::vector<QAccessible::Role>{QAccessible::Paragraph});
        d.done(mrCancel);
      },
      QStringLiteral("Delete record?"));
}

TEST(MessageDialog, WrapsALongMessageAtHalfTheScreenWidth) {
  QString message;
  for (int i = 0; i < 60; ++i)
    message += QStringLiteral("слово ");
  ask(
      mbOK | mbCancel,
      [&message](TMessageDialog &d) {
        const int half = QApplication::primaryScreen()->availableGeometry().width() / 2;
        // Only the label holding the message is measured; the others, such as the icon's, are
        // passed over.
        for (QLabel *label : d.findChildren<QLabel *>()) {
          if (label->text() != message)
            continue;
          EXPECT_LE(label->width(), half);
          // Taller than two lines of its font, so the text was wrapped and not merely cut at the
          // width limit.
          EXPECT_GT(label->height(), 2 * label->fontMetrics().height());
        }
        d.done(mrOk);
      },
      message);
}

TEST(MessageDialog, GivesTheActiveWindowAndItsFocusBack) {
  QWidget window;
  auto *first = new QLineEdit(&window);
  auto *second = new QLineEdit(&window);
  second->move(0, 40);
  window.show();
  QApplication::setActiveWindow(&window);
  // A widget becomes the application's focus widget only in an active window, so activation must
  // come before setFocus().
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The second edit is chosen because the first is where focus would land by tab order; finding it
  // on the second afterwards shows that it was restored.
  second->setFocus();
  EXPECT_EQ(ask(mbYes | mbNo, [](TMessageDialog &d) { press(d, {{Qt::Key_Escape}}); }), mrNo);
  // The window system may reactivate the window some time after the dialog closes, so the focus is
  // checked only after this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::activeWindow(), &window);
  EXPECT_EQ(QApplication::focusWidget(), second);
  (void)first;
}

TEST(MessageDialog, AHookAnswersInsteadOfTheUser) {
  std::vector<TMessageRequest> asked;
  // The hook records each request and answers it at once, so messageDlg is called directly here,
  // with no key answer arranged.
  setMessageDialogHook([&asked](const TMessageRequest &r) {
    asked.push_back(r);
    return mrNo;
  });
  // mrNo belongs to neither OK nor Cancel, so it can only have come from the hook.
  EXPECT_EQ(messageDlg("Delete record?", TMsgDlgType::Confirmation, mbOK | mbCancel, 0), mrNo);
  // The hook outlives this test unless removed, and it refers to the local `asked`. It is cleared
  // before the ASSERT below, which may leave the test early.
  setMessageDialogHook(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, "Delete record?");
  EXPECT_EQ(asked[0].buttons, mbOK | mbCancel);
  EXPECT_EQ(asked[0].type, TMsgDlgType::Confirmation);
}
