// The window while another program uses the same stock table: a record it
// deleted under an edit, a record it holds locked, a write it keeps open.
#include "tests/support/PeerProcess.h"
#include "tests/ui/support/Keys.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <QScrollBar>

#include <functional>

namespace {
// Runs the real window beside a second process that works on the same stock file. Each command to
// the peer waits for its answer line, so the other program's change is complete before the test
// takes its next step, without any sleeping.
class OtherProgram : public MainWindowFixture {
protected:
  void SetUp() override {
    // The window's set-up creates the tables, so it comes before the peer, which opens a cursor on
    // NALICH.DB as it starts and says "ready" only once that succeeded.
    start({"('Alfa', 1)", "('Bosch', 2)", "('Citro', 3)"},
          {"('Alfa', 'A1', 1, 10)", "('Bosch', 'B1', 2, 20)", "('Bosch', 'B2', 3, 30)"});
    peer = std::make_unique<PeerProcess>(
        "stock_peer", std::vector<std::string>{"FIRMA", "NALICH.DB", db.file("NALICH.DB").string()});
    ASSERT_EQ(peer->readLine(), "ready");
  }

  void selectStockRow(int row) { click(form->DBGrid2->viewport(), form->DBGrid2->cellRect(row, 1).center()); }
  void typeInto(TDBEdit *edit, const QString &text) {
    edit->setFocus(Qt::TabFocusReason); // selects the whole text, which typing replaces
    typeText(edit, text);
  }
  // The models of the records the window holds, first to last.
  std::vector<std::string> windowModels() {
    std::vector<std::string> models;
    // Rows count from 0 within the window; the scope lives for one pass, so the field is read from
    // that row and the table's own row is back afterwards.
    for (int row = 0; row < form->Table2->windowCount(); ++row) {
      TDataSet::ActiveRowScope scope(*form->Table2, row);
      models.push_back(form->Table2Model->displayText());
    }
    return models;
  }

  std::unique_ptr<PeerProcess> peer;
};
using Models = std::vector<std::string>;
} // namespace

// B1 is deleted while the window is changing it or inserting beside it, so Cancel has no old
// record to return to and must read the table again.
TEST_F(OtherProgram, CancelAfterTheRecordWasDeletedShowsTheRecordsAsStoredNow) {
  struct Case {
    const char *name;
    TButton *TForm1::*start; // the button that starts the change
    bool postFirst;
  };
  const Case cases[] = {{"cancel after a failed post", &TForm1::EditButton, true},
                        {"plain cancel of an edit", &TForm1::EditButton, false},
                        {"cancel of a new record", &TForm1::InsertButton, false}};
  for (const auto &[name, startButton, postFirst] : cases) {
    SCOPED_TRACE(name);
    // The previous case removed B1, so the rows are written afresh behind the window's back;
    // first() then makes the window read them.
    db.exec("NALICH.DB", "DELETE FROM NALICH; INSERT INTO NALICH VALUES ('Alfa', 'A1', 1, 10), "
                         "('Bosch', 'B1', 2, 20), ('Bosch', 'B2', 3, 30)");
    form->Table2->first();
    selectStockRow(1);
    ASSERT_EQ(form->Table2Model->displayText(), "B1");
    // unique_ptr has no ->* operator, hence get().
    click(form.get()->*startButton);
    typeInto(form->DBEdit2, "9");
    ASSERT_EQ(peer->ask("sql DELETE FROM NALICH WHERE Model = 'B1'"), "done");
    errors.clear();
    if (postFirst) {
      click(form->PostButton);
      ASSERT_EQ(errors.size(), 1u);
      // rfind with position 0 finds only a match at the very start, so this checks how the message
      // begins.
      EXPECT_EQ(errors[0].rfind("Record not found", 0), 0u) << errors[0];
      ASSERT_EQ(state(), TDataSetState::Edit);
    }
    click(form->CancelButton);
    EXPECT_EQ(state(), TDataSetState::Browse);
    EXPECT_EQ(windowModels(), (Models{"A1", "B2"}));
    EXPECT_EQ(form->Table2Model->displayText(), "B2"); // the record now in its place
    EXPECT_EQ(form->DBEdit1->text(), "B2");
    // The record now current can be edited: it is there.
    errors.clear();
    click(form->EditButton);
    // The streamed errors[0] is evaluated only when the check fails, when there is an element to
    // read.
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(state(), TDataSetState::Edit);
    click(form->CancelButton);
    EXPECT_EQ(storedStock(),
              (std::vector<std::vector<std::string>>{{"Alfa", "A1", "1", "10"}, {"Bosch", "B2", "3", "30"}}));
  }
}

TEST_F(OtherProgram, UpAndDownInTheClosedComboMoveNothingWhileTheRecordCannotBeChanged) {
  selectStockRow(1);
  ASSERT_EQ(form->Table2Model->displayText(), "B1");
  ASSERT_EQ(form->Table1->fieldByName("Naim")->displayText(), "Bosch");
  struct Case {
    const char *name;
    // An ASSERT inside these leaves only the lambda, not the test.
    std::function<void()> prevent, allow;
    const char *failure; // how the error box begins
  };
  // The peer counts records from 1, so "lock 2" holds B1, which selectStockRow(1) picks counting
  // from 0. The read-only case stays last because its allow undoes nothing.
  const Case cases[] = {
      {"the record locked by another program", [&] { ASSERT_EQ(peer->ask("lock 2"), "locked"); },
       [&] { ASSERT_EQ(peer->ask("unlock"), "unlocked"); }, "Record locked by another program"},
      {"the table read-only",
       [&] {
         form->Table2->close();
         form->Table2->setReadOnly(true);
         form->Table2->open();
         // Reopening starts at the first record, so B1 has to be selected again.
         selectStockRow(1);
       },
       [] {}, "Table2: Cannot modify a read-only dataset"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.prevent();
    form->DBEdit3->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->DBLookupComboBox1);
    // Bosch lies between Alfa and Citro, so either key would have a product to move to if the edit
    // were allowed.
    for (const Qt::Key pressed : {Qt::Key_Down, Qt::Key_Up}) {
      errors.clear();
      key(pressed);
      ASSERT_EQ(errors.size(), 1u) << pressed;
      EXPECT_EQ(errors[0].rfind(c.failure, 0), 0u) << errors[0];
      EXPECT_EQ(form->Table1->fieldByName("Naim")->displayText(), "Bosch") << pressed;
      EXPECT_EQ(form->DBLookupComboBox1->text(), "Bosch");
      EXPECT_EQ(form->Table2Naim->displayText(), "Bosch");
      EXPECT_EQ(state(), TDataSetState::Browse);
    }
    c.allow();
  }
  EXPECT_EQ(storedStock(),
            (std::vector<std::vector<std::string>>{
                {"Alfa", "A1", "1", "10"}, {"Bosch", "B1", "2", "20"}, {"Bosch", "B2", "3", "30"}}));
}

// The thumb stands for the count the bar shows: let go past the end of a
// table that the other program shrank since, it goes to the last record.
TEST_F(OtherProgram, TheThumbPastTheEndOfATableShrunkSinceGoesToTheLastRecord) {
  db.exec("NALICH.DB", "INSERT INTO NALICH VALUES ('Citro', 'C1', 4, 40), ('Citro', 'C2', 5, 50), "
                       "('Citro', 'C3', 6, 60)");
  form->Table2->first();
  QScrollBar *bar = form->DBGrid2->verticalScrollBar();
  ASSERT_EQ(bar->maximum(), 6);
  ASSERT_EQ(peer->ask("sql DELETE FROM NALICH WHERE Naim = 'Citro'"), "done");
  bar->setSliderDown(true);
  // Position 5 is valid for the six records the bar still counts, but only three remain when the
  // thumb is released.
  bar->setSliderPosition(5);
  bar->setSliderDown(false);
  EXPECT_EQ(form->Table2Model->displayText(), "B2");
  EXPECT_EQ(form->Table2->recNo(), 3);
  EXPECT_EQ(bar->maximum(), 3);
  EXPECT_EQ(bar->value(), 3);
  EXPECT_TRUE(errors.empty()) << errors.front();
}
