// The application object: the error box at the event-loop boundary, and
// start-up, run and shutdown through the program's own steps.
#include "app/Application.h"
#include "app/CriticalBox.h"
#include "data/Exceptions.h"
#include "data/FloatFields.h"
#include "data/FormatSettings.h"
#include "data/IntegerFields.h"
#include "data/Session.h"
#include "data/StringField.h"
#include "data/Table.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TestDatabase.h"
#include "ui/ErrorReporter.h"
#include "ui/FormErrors.h"
#include "ui/Unit1.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
struct Box {
  std::string title, text;
};

// Records boxes in a list and shows none, so a test can count and read them. The hook refers to
// this object and must be removed before it goes; shutting the session down keeps an open engine
// from reaching the next test. Tests of the real box clear the hook themselves.
class ApplicationShell : public testing::Test {
protected:
  ApplicationShell() {
    setCriticalBoxHook([this](const QString &title, const QString &text) {
      boxes.push_back({title.toStdString(), text.toStdString()});
    });
  }
  ~ApplicationShell() override {
    setCriticalBoxHook(nullptr);
    Session().shutdown();
  }
  std::vector<Box> boxes;
};

// Raises its failure while it handles an event, as a widget's handler would.
class FailingReceiver : public QObject {
public:
  explicit FailingReceiver(std::function<void()> fail) : fail_(std::move(fail)) {}
  bool event(QEvent *event) override {
    // Reacts to the user event alone, so other events Qt may send to the object raise nothing.
    if (event->type() == QEvent::User)
      fail_();
    return QObject::event(event);
  }

private:
  std::function<void()> fail_;
};

// sendEvent delivers at once, through the application object, so when this returns the failure has
// been handled and its box recorded or closed.
void deliver(FailingReceiver &receiver) {
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&receiver, &event);
}

// Does not return until the run is over. A test that expects a window must therefore queue the
// step that closes it beforehand; a timer of 0 fires once the event loop runs, when Form1 has been
// created.
int startProgram() {
  return Application()->execute([] { Application()->createForm(Form1); });
}

// A window class without a definition resource.
class TFormWithoutDefinition : public TForm {
public:
  TFormWithoutDefinition() : TForm("TFormWithoutDefinition") {}
};
} // namespace

TEST_F(ApplicationShell, AFailureLeavingAnEventHandlerIsShownInTheErrorBox) {
  FailingReceiver receiver(
      [] { throw EDatabaseError("Table2: Cannot perform this operation on an empty dataset"); });
  deliver(receiver);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, Application()->title().toStdString());
  // The box adds a full stop to the message, as it does below even after a question mark.
  EXPECT_EQ(boxes[0].text, "Table2: Cannot perform this operation on an empty dataset.");

  // The loop goes on: the next failure gets its own box.
  FailingReceiver question([] { throw Exception("abc?"); });
  deliver(question);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "abc?.");
}

TEST_F(ApplicationShell, OurWidgetsReportThroughTheSameBox) {
  // No Qt event is involved here: handleEvent itself catches the failure and reports it.
  handleEvent([] { throw EDatabaseError("Field 'Модель' must have a value"); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Field 'Модель' must have a value.");
}

TEST_F(ApplicationShell, AnAbortIsSilentAndEndsOnlyItsHandler) {
  bool rest = false;
  FailingReceiver receiver([&rest] {
    throw EAbort();
    // Stands behind the throw, so the flag stays false as long as the handler ends there.
    rest = true;
  });
  deliver(receiver);
  // handleEvent tells by false that its handler did not finish, although nothing was shown.
  EXPECT_FALSE(handleEvent([] { throw EAbort(); }));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(rest);
}

TEST_F(ApplicationShell, TheErrorBoxReleasesAMouseCaptureFirst) {
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), &window);
  // Starts as the window and not as null, so the test also fails if the hook is never called.
  QWidget *grabberWhileShown = &window;
  // Replaces the recording hook of the fixture, because the grabber has to be looked at while the
  // box would be on the screen.
  setCriticalBoxHook([&grabberWhileShown](const QString &, const QString &) {
    grabberWhileShown = QWidget::mouseGrabber();
  });
  FailingReceiver receiver([] { throw Exception("drag"); });
  deliver(receiver);
  EXPECT_EQ(grabberWhileShown, nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(ApplicationShell, ANormalRunShowsTheMainWindowAndEndsWithZeroWhenItCloses) {
  TestDatabase db;
  db.createProducts();
  db.createStock();
  bool shown = false;
  // A failed ASSERT leaves just this lambda, not the test; shown then stays false and is checked
  // after the run.
  QTimer::singleShot(0, [&shown] {
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Application()->mainForm(), Form1);
    shown = Form1->isVisible() && !Form1->isMaximized();
    Form1->close();
  });
  EXPECT_EQ(startProgram(), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Form1, nullptr); // the window and its reference are gone
  EXPECT_EQ(Application()->mainForm(), nullptr);
  EXPECT_FALSE(Session().active()); // the engine was shut down
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ApplicationShell, TheMainWindowShowsTheProgramsOwnIconAtEverySize) {
  TestDatabase db;
  db.createProducts();
  db.createStock();
  // Sizes and picture are copied out during the run, because Form1 is gone when startProgram
  // returns.
  QList<QSize> sizes;
  QImage large;
  QTimer::singleShot(0, [&] {
    sizes = Form1->windowIcon().availableSizes();
    // Taken at the full 256 pixels, so that the position checked below falls on the picture
    // unscaled.
    large = Form1->windowIcon().pixmap(QSize(256, 256)).toImage();
    Form1->close();
  });
  EXPECT_EQ(startProgram(), 0);
  for (int size : {16, 32, 48, 256})
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  ASSERT_FALSE(large.isNull());
  EXPECT_EQ(large.pixelColor(20, 128), QColor("#2f5d8a")); // its own blue, not the system's generic icon
}

TEST_F(ApplicationShell, ClosingTheMainWindowDiscardsAPendingRecordWithoutAQuestion) {
  TestDatabase db;
  db.createProducts();
  db.addProducts({"('Молоко', 1)"});
  db.createStock();
  db.addStock({"('Молоко', 'М1', 5, 10.5)"});
  // Reads the file directly and not through the program's tables, so it shows what was really
  // stored.
  const auto stored = [&db] { return SqliteFile(db.file("NALICH.DB")).rows("SELECT * FROM NALICH"); };
  const auto before = stored();
  // One round leaves a new record pending, the other an edited one. Stored by mistake, the first
  // would add a row and the second would turn 5 and 10.5 into 9 and 1; either would differ from
  // the rows read before.
  for (bool inserting : {true, false}) {
    QTimer::singleShot(0, [inserting] {
      if (inserting) {
        Form1->Table2->insert();
        Form1->Table2Naim->setText("Молоко");
        Form1->Table2Model->setText("Новая");
      } else {
        Form1->Table2->edit();
      }
      Form1->Table2Kolvo->setText("9");
      Form1->Table2Zena->setText("1");
      Form1->close();
    });
    EXPECT_EQ(startProgram(), 0) << inserting;
    EXPECT_EQ(stored(), before) << inserting;
    // Ends the engine between the rounds, so the second starts up as the first did.
    Session().shutdown();
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ApplicationShell, TheStartUpShowRequestSetsTheWindowState) {
  TestDatabase db;
  db.createProducts();
  db.createStock();
  // The last request stands for one that sets no state: the window is expected to open as usual.
  const std::pair<const char *, Qt::WindowStates> cases[] = {{"maximized", Qt::WindowMaximized},
                                                             {"minimized", Qt::WindowMinimized},
                                                             {"fullscreen", Qt::WindowNoState}};
  for (const auto &[request, expected] : cases) {
    // The 1 lets the value replace the one from the round before.
    setenv("STARTUP_SHOW", request, 1);
    Qt::WindowStates shown = Qt::WindowNoState;
    QTimer::singleShot(0, [&shown] {
      shown = Form1->windowState();
      Form1->close();
    });
    EXPECT_EQ(startProgram(), 0);
    EXPECT_EQ(shown, expected) << request;
    Session().shutdown();
  }
  // The environment belongs to the whole process, so the request must not stay for later tests.
  unsetenv("STARTUP_SHOW");
}

TEST_F(ApplicationShell, AStartUpFailureShowsItsBoxAndEndsWithOne) {
  TestDatabase db;
  db.createStock(); // NAIM.db is missing
  // No timer is queued: start-up fails before there is a window to close, and the result is 1.
  EXPECT_EQ(startProgram(), 1);
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(Application()->mainForm(), nullptr);
  EXPECT_FALSE(Session().active());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Application Error");
  const QString text = QString::fromStdString(boxes[0].text);
  // The address varies, so any eight hexadecimal digits will do. The dot has to match line breaks
  // as well, because the message may run over several lines.
  EXPECT_TRUE(QRegularExpression(
                  "^Exception EDBEngineError in module application_test at [0-9A-F]{8}\\.\n.*NAIM\\.db.*\\.$",
                  QRegularExpression::DotMatchesEverythingOption)
                  .match(text)
                  .hasMatch())
      << boxes[0].text;
}

// Checks the same failure twice: thrown straight to the caller of createForm, and caught by
// execute, which turns it into a box and the result 1. In the first case neither the reference nor
// the main form may be left set.
TEST_F(ApplicationShell, AMissingDefinitionIsAResourceNotFound) {
  TFormWithoutDefinition *window = nullptr;
  try {
    Application()->createForm(window);
    FAIL() << "no failure";
  } catch (const EResNotFound &e) {
    EXPECT_STREQ(e.what(), "Resource TFormWithoutDefinition not found");
    EXPECT_STREQ(e.className(), "EResNotFound");
  }
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(Application()->mainForm(), nullptr);

  EXPECT_EQ(Application()->execute([] {
    TFormWithoutDefinition *other = nullptr;
    Application()->createForm(other);
  }),
            1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Exception EResNotFound in module "), std::string::npos);
  EXPECT_NE(boxes[0].text.find(".\nResource TFormWithoutDefinition not found."), std::string::npos);
}

TEST_F(ApplicationShell, TheRealErrorBoxIsModalWithTheTitleTheStopIconAndOneOK) {
  setCriticalBoxHook(nullptr);
  QWidget window;
  auto *edit = new QLineEdit(&window);
  // A second field gives the focus somewhere else to go, so finding it on the first one afterwards
  // means it was put back.
  new QLineEdit(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->setFocus();
  bool seen = false;
  // The modal box runs an event loop of its own inside deliver, and the timer fires there. The
  // click at its end is needed, or deliver would wait for an answer.
  QTimer::singleShot(0, [&seen] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(box->windowTitle(), Application()->title());
    EXPECT_EQ(box->text(), "abc.");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    // Has to hold before front() is used, so it ends the lambda on failure.
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
    box->buttons().front()->click();
  });
  FailingReceiver receiver([] { throw Exception("abc"); });
  deliver(receiver);
  // The checks in the timer count for something just if it ran and found the box.
  EXPECT_TRUE(seen);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::activeWindow(), &window);
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

// Every text a screen reader gets of a window and its children through the desktop's bus:
// names, descriptions and texts (a value text is no part of it).
void collectReaderTexts(QAccessibleInterface *iface, std::vector<QString> &texts) {
  // Ends the descent: a widget or child without an accessible interface gives null here.
  if (!iface)
    return;
  texts.push_back(iface->text(QAccessible::Name));
  texts.push_back(iface->text(QAccessible::Description));
  if (QAccessibleTextInterface *text = iface->textInterface())
    texts.push_back(text->text(0, text->characterCount()));
  for (int i = 0; i < iface->childCount(); ++i)
    collectReaderTexts(iface->child(i), texts);
}

// The failure text keeps its line breaks on the screen; a screen reader gets each as one line
// feed, not a carriage return it would read out.
TEST_F(ApplicationShell, TheErrorBoxGivesAReaderItsLinesWithoutACarriageReturn) {
  setCriticalBoxHook(nullptr);
  std::vector<QString> shown, heard;
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // This is the object name Qt itself gives the label with the message text, so the test reads
    // what is drawn and not what was passed in.
    shown.push_back(box->findChild<QLabel *>("qt_msgbox_label")->text());
    collectReaderTexts(QAccessible::queryAccessibleInterface(box), heard);
    box->buttons().front()->click();
  });
  FailingReceiver receiver([] { throw Exception("Record locked by another program\r\nTable: NALICH.DB"); });
  deliver(receiver);
  // On the screen the carriage return stays, with the full stop added at the end.
  EXPECT_EQ(shown, std::vector<QString>{"Record locked by another program\r\nTable: NALICH.DB."});
  // Needed besides the check for carriage returns, which would also pass if the reader got no text
  // at all. At least one text must be the whole message with a plain line feed.
  bool lines = false;
  for (const QString &text : heard) {
    EXPECT_FALSE(text.contains(u'\r')) << text.toStdString();
    lines = lines || text == "Record locked by another program\nTable: NALICH.DB.";
  }
  EXPECT_TRUE(lines);
}

// Whether a shown box's text is laid out as markup rather than shown as it is.
bool drawnAsMarkup(const QMessageBox &box) {
  // A missing label counts as markup, so the test fails if the text cannot be found. For AutoText
  // the answer comes from mightBeRichText, the same test a QLabel uses to choose.
  const auto *label = box.findChild<QLabel *>("qt_msgbox_label");
  return !label || label->textFormat() == Qt::RichText ||
         (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

TEST_F(ApplicationShell, BothBoxesShowATextThatLooksLikeMarkupAsItIs) {
  setCriticalBoxHook(nullptr);
  for (const char *message : {"<h1>12</h1>", "<b>1</b>2", "<b>bold</b> &amp;"}) {
    SCOPED_TRACE(message);
    std::vector<QString> shown;
    // Has to be called ahead of every box, since a single-shot timer answers one and the code
    // showing it waits until then.
    const auto answerTheBox = [&shown] {
      QTimer::singleShot(0, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(drawnAsMarkup(*box));
        shown.push_back(box->text());
        box->buttons().front()->click();
      });
    };
    answerTheBox();
    FailingReceiver receiver([message] { throw Exception(message); });
    deliver(receiver);
    answerTheBox();
    // The second kind of box comes from a failure in start-up, which ends the run with 1.
    EXPECT_EQ(Application()->execute([message] { throw Exception(message); }), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], QString(message) + ".");
    // This box puts a heading line before the message, so just its end is compared.
    EXPECT_TRUE(shown[1].endsWith(QString("\n") + message + ".")) << shown[1].toStdString();
  }
}

TEST_F(ApplicationShell, ReadsTheRegionalFormatsAgainWhenTheLocaleChanges) {
  // Starts from a known locale, so that the comma found later can come from nothing but the
  // change.
  std::setlocale(LC_ALL, "C");
  readFormatSettings();
  ASSERT_EQ(FormatSettings().decimalSeparator, ".");
  // setlocale gives null for a locale that is not installed. The first call may have worked when
  // the second fails, so the C locale is set again before the test is skipped.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || !std::setlocale(LC_MONETARY, "de_DE.UTF-8")) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  }
  // The change of locale alone does not touch the settings already read; the event to the
  // application object is what makes it read them again.
  QEvent change(QEvent::LocaleChange);
  QCoreApplication::sendEvent(qApp, &change);
  EXPECT_EQ(FormatSettings().decimalSeparator, ",");
  // Locale and settings are shared by the whole process, so both are put back for the tests that
  // follow.
  std::setlocale(LC_ALL, "C");
  readFormatSettings();
}
