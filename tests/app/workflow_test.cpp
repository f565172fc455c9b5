// The whole program at work in one process: the real main window over a
// test database (table files, or a server schema), driven by mouse and keys,
// failures shown by the application's error box, and what is stored read
// back as another program reads it.
#include "app/Application.h"
#include "app/CriticalBox.h"
#include "tests/support/PeerProcess.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>

namespace {
class Workflow : public MainWindowFixture {
protected:
  Workflow() : MainWindowFixture(false) {
    setCriticalBoxHook([this](const QString &title, const QString &text) {
      EXPECT_EQ(title, Application()->title());
      boxes.push_back(text.toStdString());
    });
  }
  ~Workflow() override { setCriticalBoxHook(nullptr); }

  void typeInto(TDBEdit *edit, const char *text) {
    edit->setFocus(Qt::TabFocusReason); // selects the whole text, which typing replaces
    QTest::keyClicks(edit, text);
  }
  std::vector<std::vector<std::string>> stock() {
    const std::string identity = db.onServer() ? "\"dbe$id\"" : "rowid";
    return db.rows("NALICH.DB", "SELECT \"Naim\", \"Model\", \"Kolvo\", CAST(\"Zena\" * 100 AS INTEGER) "
                                "FROM \"NALICH\" ORDER BY \"Naim\", " +
                                    identity);
  }

  std::vector<std::string> boxes;
};
using Rows = std::vector<std::vector<std::string>>;

// The next real error box, once it is up: its text as it is laid out (plain,
// or the text of the markup it was taken for), then it is answered with OK.
void readTheNextErrorBox(QString &laidOut) {
  QTimer::singleShot(0, [&laidOut] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    const auto *label = box->findChild<QLabel *>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    const bool markup = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QTextDocument document;
    markup ? document.setHtml(label->text()) : document.setPlainText(label->text());
    laidOut = document.toPlainText();
    box->buttons().front()->click();
  });
}
} // namespace

TEST_F(Workflow, AddChangeAndDeleteAStockRecord) {
  start({"('Молоко', 1)", "('Хлеб', 2)"}, {"('Хлеб', 'Батон', 3, 25.5)"});
  const Rows bread{{"Хлеб", "Батон", "3", "2550"}};

  click(form->InsertButton);
  ASSERT_EQ(state(), TDataSetState::Insert);
  form->DBLookupComboBox1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down); // no product yet: the first one is chosen
  typeInto(form->DBEdit1, "Model-1");
  typeInto(form->DBEdit2, "12");
  typeInto(form->DBEdit3, "99");
  click(form->PostButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_EQ(stock(), (Rows{{"Молоко", "Model-1", "12", "9900"}, bread[0]}));
  // The new record is current, in its place by product name: before "Хлеб".
  EXPECT_EQ(form->Table2->recNo(), 1);
  EXPECT_EQ(form->Table2Model->displayText(), "Model-1");
  EXPECT_EQ(form->DBEdit1->text(), "Model-1");
  EXPECT_EQ(form->DBLookupComboBox1->text(), "Молоко");

  click(form->EditButton);
  ASSERT_EQ(state(), TDataSetState::Edit);
  typeInto(form->DBEdit3, "120");
  click(form->PostButton);
  EXPECT_EQ(stock(), (Rows{{"Молоко", "Model-1", "12", "12000"}, bread[0]}));

  answer = mrYes;
  click(form->DeleteButton);
  EXPECT_EQ(stock(), bread);
  EXPECT_EQ(form->Table2Model->displayText(), "Батон");
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Workflow, DeleteOnAnEmptyTableAsksAndYesShowsTheFailure) {
  start({"('Молоко', 1)"}, {});
  answer = mrYes;
  click(form->DeleteButton);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(boxes, std::vector<std::string>{"Table2: Cannot perform this operation on an empty dataset."});
  EXPECT_EQ(state(), TDataSetState::Browse);
}

TEST_F(Workflow, EditOnAnEmptyTableInserts) {
  start({"('Молоко', 1)"}, {});
  click(form->EditButton);
  EXPECT_EQ(state(), TDataSetState::Insert);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Workflow, ARefusedQuantityShowsTheMessageAndPostsNothing) {
  start({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  click(form->InsertButton);
  form->DBLookupComboBox1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down);
  typeInto(form->DBEdit1, "X");
  typeInto(form->DBEdit2, "1-2");
  click(form->PostButton);
  // The text ends in a quote, whose code is below that of ".": no stop is added.
  EXPECT_EQ(boxes, std::vector<std::string>{"'1-2' is not a valid integer value for field 'Количество'"});
  EXPECT_EQ(state(), TDataSetState::Insert);
  EXPECT_EQ(QApplication::focusWidget(), form->DBEdit2);
  EXPECT_EQ(form->DBEdit2->selectedText(), "1-2");
  EXPECT_EQ(stock().size(), 1u);
}

TEST_F(Workflow, AnEmptyRequiredFieldTakesTheFocusBeforeTheBox) {
  start({"('Молоко', 1)"}, {});
  click(form->InsertButton);
  form->DBLookupComboBox1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down);
  QWidget *focusAtTheBox = nullptr;
  setCriticalBoxHook([&](const QString &, const QString &text) {
    focusAtTheBox = QApplication::focusWidget();
    boxes.push_back(text.toStdString());
  });
  click(form->PostButton);
  EXPECT_EQ(boxes, std::vector<std::string>{"Field 'Модель' must have a value."});
  EXPECT_EQ(focusAtTheBox, form->DBEdit1);
  EXPECT_EQ(state(), TDataSetState::Insert);
}

TEST_F(Workflow, ClosingTheWindowDiscardsPendingChangesWithoutAQuestion) {
  start({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  click(form->EditButton);
  typeInto(form->DBEdit2, "9");
  form->DBEdit1->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(state(), TDataSetState::Edit);
  form->close();
  form.reset();
  EXPECT_EQ(stock(), (Rows{{"Молоко", "М1", "5", "1050"}}));

  build();
  show();
  click(form->InsertButton);
  form->DBLookupComboBox1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down);
  typeInto(form->DBEdit1, "New");
  typeInto(form->DBEdit2, "1");
  typeInto(form->DBEdit3, "2");
  form->DBEdit1->setFocus(Qt::TabFocusReason);
  form.reset();
  EXPECT_EQ(stock(), (Rows{{"Молоко", "М1", "5", "1050"}}));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(questions.empty());
}

TEST_F(Workflow, TheErrorBoxShowsPastedAndEngineTextsAsTheyAre) {
  start({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  setCriticalBoxHook(nullptr);
  QString laidOut;

  // Pasted into the quantity box, refused when "Запомнить" is pressed.
  for (const char *pasted : {"<h1>12</h1>", "<b>1</b>2"}) {
    SCOPED_TRACE(pasted);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get())); // again, after the last box
    QGuiApplication::clipboard()->setText(pasted);
    form->DBEdit2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->DBEdit2, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(form->DBEdit2->text(), pasted);
    readTheNextErrorBox(laidOut);
    click(form->PostButton);
    EXPECT_EQ(laidOut, QString("'%1' is not a valid integer value for field 'Количество'").arg(pasted));
    QTest::keyClick(form->DBEdit2, Qt::Key_Escape);
  }

  // The text of another program's trigger that refuses the change.
  db.exec("NALICH.DB", "CREATE TRIGGER refuse BEFORE UPDATE ON NALICH BEGIN "
                       "SELECT RAISE(ABORT, '<b>bold</b> &amp;'); END;");
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  click(form->EditButton);
  typeInto(form->DBEdit2, "6");
  readTheNextErrorBox(laidOut);
  click(form->PostButton);
  EXPECT_TRUE(laidOut.endsWith("<b>bold</b> &amp;.")) << laidOut.toStdString();
  EXPECT_EQ(state(), TDataSetState::Edit);
  EXPECT_EQ(stock(), (Rows{{"Молоко", "М1", "5", "1050"}}));
}

// A post that waits for another program's write shows the hourglass while the
// engine waits; when the write outlasts the wait, the error box comes after it.
TEST_F(Workflow, APostThatWaitsForAnotherProgramsWriteShowsTheHourglassMeanwhile) {
  start({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  PeerProcess peer("stock_peer", {"FIRMA", "NALICH.DB", db.file("NALICH.DB").string()});
  ASSERT_EQ(peer.readLine(), "ready");
  const auto hourglass = [] {
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
  };
  // The hourglass as the program's own hook leaves it, each time the engine
  // begins and ends a call that may wait; the store is one of them.
  std::vector<bool> shown;
  const std::function<void(bool)> programsHook = Session().onEngineWaiting;
  ASSERT_TRUE(programsHook);
  struct HookBack {
    const std::function<void(bool)> &hook;
    ~HookBack() { Session().onEngineWaiting = hook; }
  } hookBack{programsHook};
  Session().onEngineWaiting = [&](bool waiting) {
    programsHook(waiting);
    shown.push_back(hourglass());
  };
  const auto shownWhileWaiting = [&] {
    bool alternates = !shown.empty() && shown.size() % 2 == 0;
    for (size_t i = 0; i < shown.size(); ++i)
      alternates = alternates && shown[i] == (i % 2 == 0);
    return alternates;
  };
  bool hourglassAtTheBox = true;
  setCriticalBoxHook([&](const QString &, const QString &text) {
    hourglassAtTheBox = hourglass();
    boxes.push_back(text.toStdString());
  });

  // The other program ends its write while the engine waits: the record is stored.
  click(form->EditButton);
  typeInto(form->DBEdit2, "9");
  ASSERT_EQ(peer.ask("begin"), "begun");
  ASSERT_EQ(peer.ask("commit after 500"), "later");
  click(form->PostButton);
  EXPECT_EQ(peer.readLine(), "committed");
  EXPECT_TRUE(shownWhileWaiting()) << testing::PrintToString(shown);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_EQ(stock(), (Rows{{"Молоко", "М1", "9", "1050"}}));

  // Its write outlasts the wait: the hourglass is gone before the box shows the failure.
  shown.clear();
  click(form->EditButton);
  typeInto(form->DBEdit2, "7");
  ASSERT_EQ(peer.ask("begin"), "begun");
  click(form->PostButton);
  EXPECT_TRUE(shownWhileWaiting()) << testing::PrintToString(shown);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Table locked by another program", 0), 0u) << boxes[0];
  EXPECT_FALSE(hourglassAtTheBox);
  EXPECT_EQ(state(), TDataSetState::Edit);
  ASSERT_EQ(peer.ask("commit after 0"), "later");
  EXPECT_EQ(peer.readLine(), "committed");
  EXPECT_EQ(stock(), (Rows{{"Молоко", "М1", "9", "1050"}}));
  EXPECT_FALSE(hourglass());
}

// Two workstations on one table: what the other one posted shows when this
// window takes the record to edit it, and a record the other one holds is
// refused here with the lock's text.
TEST_F(Workflow, AnotherWorkstationsPostShowsAndItsLockRefusesTheEdit) {
  start({"('Молоко', 1)", "('Хлеб', 2)"}, {"('Хлеб', 'Батон', 3, 25.5)"});
  PeerProcess other("table_peer", {"FIRMA", "NALICH.DB"});
  ASSERT_EQ(other.readLine(), "ready");

  ASSERT_EQ(other.ask("set 1 1 Багет"), "changed");
  click(form->EditButton);
  ASSERT_EQ(state(), TDataSetState::Edit);
  EXPECT_EQ(form->DBEdit1->text(), "Багет");
  click(form->CancelButton);

  ASSERT_EQ(other.ask("lock 1"), "locked");
  click(form->EditButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Record locked by another program", 0), 0u) << boxes[0];
  EXPECT_EQ(state(), TDataSetState::Browse);
  ASSERT_EQ(other.ask("unlock"), "unlocked");

  // Freed, the record is this window's to change; the other one is refused meanwhile.
  click(form->EditButton);
  ASSERT_EQ(state(), TDataSetState::Edit);
  EXPECT_EQ(other.ask("set 1 1 Чужой").rfind("error Record locked by another program", 0), 0u);
  typeInto(form->DBEdit2, "4");
  click(form->PostButton);
  EXPECT_EQ(state(), TDataSetState::Browse);
  EXPECT_EQ(stock(), (Rows{{"Хлеб", "Багет", "4", "2550"}}));
  EXPECT_EQ(boxes.size(), 1u);
}
