// The texts of the main window as a screen reader reads and changes them:
// every piece of every text answers at once, at every offset up to the
// length, attributes cover the whole text, and changes made through the
// reader pass the same rules as typed ones.
#include "data/FormatSettings.h"
#include "tests/ui/support/Keys.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <QAccessible>
#include <QLineEdit>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {
const QAccessible::TextBoundaryType kUnits[] = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                                                QAccessible::NoBoundary};

// Runs a question on a thread of its own: a question that never returns ends
// the test program with a message instead of hanging it.
template <typename Question> void answersAtOnce(const char *what, Question question) {
  std::packaged_task<void()> task(question);
  std::future<void> done = task.get_future();
  std::thread asking(std::move(task));
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s: no answer in 20 s (the reader's question hangs)\n", what);
    std::fflush(stderr);
    std::_Exit(1);
  }
  asking.join();
  done.get();
}

// Every piece at every offset: each lies in the text, the one at an offset
// holds it (the one at the length ends there), and its text is the text's.
std::vector<std::string> piecesFaults(QAccessibleTextInterface *text) {
  std::vector<std::string> faults;
  const QString all = text->text(0, text->characterCount());
  const int length = static_cast<int>(all.size());
  for (QAccessible::TextBoundaryType unit : kUnits)
    for (int offset = 0; offset <= length; ++offset) {
      int start = -1, end = -1;
      const QString at = text->textAtOffset(offset, unit, &start, &end);
      const std::string where = "unit " + std::to_string(unit) + " offset " + std::to_string(offset);
      if (start < 0 || end > length || start > end || at != all.mid(start, end - start))
        faults.push_back(where + ": piece " + std::to_string(start) + ".." + std::to_string(end));
      else if (offset < length ? !(start <= offset && offset < end) : end != length)
        faults.push_back(where + ": not at the offset");
      else if (unit != QAccessible::CharBoundary && length > 0 && at.isEmpty())
        faults.push_back(where + ": empty");
      text->textBeforeOffset(offset, unit, &start, &end);
      text->textAfterOffset(offset, unit, &start, &end);
      text->attributes(offset, &start, &end);
      if (start != 0 || end != length)
        faults.push_back("attributes at " + std::to_string(offset) + ": run " + std::to_string(start) + ".." +
                         std::to_string(end));
    }
  return faults;
}
} // namespace

class AccessibleTextTest : public MainWindowFixture {
protected:
  void startGefest() { start({"('Гефест', 1)"}, {"('Гефест', 'Гефест 700-02', 2, 9990)"}); }
  static QAccessibleInterface *of(QObject *object) { return QAccessible::queryAccessibleInterface(object); }
  static QAccessibleTextInterface *textOf(QObject *object) { return of(object)->textInterface(); }
};

TEST_F(AccessibleTextTest, EveryTextAnswersForEveryPieceAtEveryOffsetUpToItsLength) {
  startGefest();
  struct Case {
    const char *name;
    std::function<QAccessibleTextInterface *()> text;
  };
  const Case cases[] = {
      {"model box", [&] { return textOf(form->DBEdit1); }},
      {"model box, focused",
       [&] {
         form->DBEdit1->setFocus(Qt::TabFocusReason);
         return textOf(form->DBEdit1);
       }},
      {"price box", [&] { return textOf(form->DBEdit3); }},
      {"price box, focused",
       [&] {
         form->DBEdit3->setFocus(Qt::TabFocusReason);
         return textOf(form->DBEdit3);
       }},
      {"combo box", [&] { return textOf(form->DBLookupComboBox1); }},
      {"stock grid's model cell",
       [&] { return of(form->DBGrid2)->tableInterface()->cellAt(0, 1)->textInterface(); }},
      {"product grid's open editor",
       [&] {
         form->DBGrid1->setFocus(Qt::TabFocusReason);
         QTest::keyClick(form->DBGrid1, Qt::Key_F2);
         return of(form->DBGrid1)->tableInterface()->cellAt(0, 0)->textInterface();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleTextInterface *text = c.text();
    ASSERT_NE(text, nullptr);
    ASSERT_GT(text->characterCount(), 0);
    std::vector<std::string> faults;
    answersAtOnce(c.name, [&] { faults = piecesFaults(text); });
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

// The pieces a screen reader speaks when the caret moves by word or
// character, at the end of the text above all.
TEST_F(AccessibleTextTest, TheWordsAndCharactersAtTheEndOfTheModel) {
  startGefest();
  form->DBEdit1->setFocus(Qt::TabFocusReason);
  QAccessibleTextInterface *text = textOf(form->DBEdit1);
  ASSERT_EQ(text->text(0, -1), "Гефест 700-02");
  struct Case {
    int offset;
    QAccessible::TextBoundaryType unit;
    QString at, before, after;
  };
  const Case cases[] = {
      {13, QAccessible::WordBoundary, "02", "700-", ""},
      {12, QAccessible::WordBoundary, "02", "700-", ""},
      {7, QAccessible::WordBoundary, "700-", "Гефест ", "02"},
      {6, QAccessible::WordBoundary, "Гефест ", "", "700-"},
      {0, QAccessible::WordBoundary, "Гефест ", "", "700-"},
      {13, QAccessible::CharBoundary, "", "2", ""},
      {12, QAccessible::CharBoundary, "2", "0", ""},
      {0, QAccessible::CharBoundary, "Г", "", "е"},
      {13, QAccessible::LineBoundary, "Гефест 700-02", "", ""},
      {13, QAccessible::SentenceBoundary, "Гефест 700-02", "", ""},
      {5, QAccessible::NoBoundary, "Гефест 700-02", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " unit " + std::to_string(c.unit));
    int start = 0, end = 0;
    answersAtOnce("a piece of the model", [&] {
      EXPECT_EQ(text->textAtOffset(c.offset, c.unit, &start, &end), c.at);
      EXPECT_EQ(text->textBeforeOffset(c.offset, c.unit, &start, &end), c.before);
      EXPECT_EQ(text->textAfterOffset(c.offset, c.unit, &start, &end), c.after);
    });
  }
  // -2 stands for the caret.
  form->DBEdit1->setCursorPosition(8);
  int start = 0, end = 0;
  EXPECT_EQ(text->textAtOffset(-2, QAccessible::WordBoundary, &start, &end), "700-");
  EXPECT_EQ(text->textAtOffset(14, QAccessible::WordBoundary, &start, &end), "");
}

// A change through the reader is a change as typed: the box must have the
// focus, the characters pass the field's test, the record starts editing, and
// the text is written when the focus leaves.
TEST_F(AccessibleTextTest, AChangeThroughTheReaderPassesTheRulesOfTypedText) {
  startGefest();
  struct Case {
    const char *name;
    TDBEdit *box;
    bool focused;
    int start, end;
    QString text;
    bool taken, beeps;
  };
  const Case cases[] = {
      {"a letter into the quantity", form->DBEdit2, true, 1, 1, "x", false, true},
      {"into a box without the focus", form->DBEdit1, false, 0, 0, "Z", false, false},
      {"a digit into the quantity", form->DBEdit2, true, 0, 1, "7", true, false},
      {"the end of the model", form->DBEdit1, true, 11, 13, "03", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.focused)
      c.box->setFocus(Qt::TabFocusReason);
    else
      form->DBGrid2->setFocus(Qt::TabFocusReason);
    const QString before = c.box->text();
    const int beepsBefore = beeps;
    QAccessibleEditableTextInterface *change = of(c.box)->editableTextInterface();
    ASSERT_NE(change, nullptr);
    change->replaceText(c.start, c.end, c.text);
    EXPECT_EQ(c.box->text() != before, c.taken);
    EXPECT_EQ(c.box->modified(), c.taken);
    EXPECT_EQ(state() == TDataSetState::Edit, c.taken);
    EXPECT_EQ(beeps - beepsBefore, c.beeps ? 1 : 0);
  }
  form->DBGrid2->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(form->Table2->fieldByName("Model")->displayText(), "Гефест 700-03");
  EXPECT_EQ(form->Table2->fieldByName("Kolvo")->displayText(), "7");
  EXPECT_TRUE(errors.empty());
}

// The screen keeps the regional display text of a price; a reader is given
// the amount as its voice reads it, wherever the display text is shown.
TEST_F(AccessibleTextTest, APriceIsGivenToAReaderAsTheAmountInWords) {
  const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
    GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  readFormatSettings();
  startGefest();
  QAccessibleInterface *priceCell = of(form->DBGrid2)->tableInterface()->cellAt(0, 3);
  QAccessibleInterface *priceBox = of(form->DBEdit3);
  const QString shown = QString::fromUtf8("9\u202F990,00 ₽");
  EXPECT_EQ(form->DBEdit3->text(), shown);
  EXPECT_EQ(priceCell->text(QAccessible::Name), "9990 рублей");
  EXPECT_EQ(priceCell->textInterface()->text(0, -1), "9990 рублей");
  EXPECT_EQ(priceBox->text(QAccessible::Value), "9990 рублей");
  EXPECT_EQ(priceBox->textInterface()->text(0, -1), "9990 рублей");
  // Focused, the box holds its edit form, which the reader gets as it is, caret and all.
  form->DBEdit3->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(priceBox->textInterface()->text(0, -1), "9990,00");
  EXPECT_EQ(priceBox->textInterface()->characterCount(), 7);
  form->DBGrid2->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(form->DBEdit3->text(), shown);
  EXPECT_EQ(priceBox->text(QAccessible::Value), "9990 рублей");
  // The other texts are given as shown.
  EXPECT_EQ(of(form->DBEdit2)->textInterface()->text(0, -1), "2");
  EXPECT_EQ(of(form->DBGrid2)->tableInterface()->cellAt(0, 1)->text(QAccessible::Name), "Гефест 700-02");
  std::setlocale(LC_ALL, oldLocale.c_str());
  readFormatSettings();
}

// A box whose field may be changed takes typed text in the browse state too
// (the first key starts the editing): a reader is told it is editable, and
// read-only only where typing is refused.
TEST_F(AccessibleTextTest, ABoxIsReadOnlyToAReaderOnlyWhereTypingIsRefused) {
  startGefest();
  form->Table2->fieldByName("Kolvo")->setReadOnly(true);
  EXPECT_FALSE(of(form->DBEdit1)->state().readOnly);
  EXPECT_TRUE(of(form->DBEdit1)->state().editable);
  EXPECT_TRUE(of(form->DBEdit2)->state().readOnly);
  EXPECT_FALSE(of(form->DBEdit2)->state().editable);
  form->DBEdit2->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->DBEdit2, Qt::Key_5);
  EXPECT_EQ(form->DBEdit2->text(), "2");
}
