// The record window and the moves: which records a data set holds, where the
// current one stands, the beginning and end flags and what the links hear.
#include "tests/data/support/TableFixture.h"

#include <functional>

namespace {

class DataSetWindow : public TableTest {};

// The stock table, counting the questions for record number and count that
// reach its storage.
class CountingTable : public TTable {
public:
  // Only the names are set here. The test opens the table itself, once the stock exists in the
  // database.
  CountingTable() {
    setName("Table2");
    setDatabaseName("FIRMA");
    setTableName("NALICH.DB");
    setIndexName("Naim");
  }
  // Closes while this class is still whole. After this body a virtual call from TTable's
  // destructor would reach TTable's own versions, and the counter would be gone.
  ~CountingTable() override { close(); }
  // Mutable because storageRecordCount() is const and has to count too.
  mutable int questions = 0;

protected:
  // The comma operator counts first and then returns TTable's answer, so the table behaves as
  // usual and the tally is the only difference.
  std::int64_t storageRecNo() override { return ++questions, TTable::storageRecNo(); }
  std::int64_t storageRecordCount() const override { return ++questions, TTable::storageRecordCount(); }
  // Number and count together are one question here, against two when they are asked for
  // separately.
  TPosition storagePosition() override { return ++questions, TTable::storagePosition(); }
};

// A control that wants to know where the data set stands whenever it is
// told of a change, as a grid and its scroll bar do: every answer it got.
class PositionLink : public TDataLink {
public:
  explicit PositionLink(TDataSource &source) { setDataSource(&source); }
  std::vector<std::string> answers;

private:
  void stateChanged() override { ask(); }
  void recordChanged(TField *field) override {
    if (!field) // the whole record: not a value typed in
      ask();
  }
  void dataSetChanged() override { ask(); }
  // Asks in both ways, so one answer such as "2/10 2/10" shows that position() agrees with recNo()
  // and recordCount(). That makes three calls for each notice a link gets.
  void ask() {
    const TDataSet::TPosition at = dataSet()->position();
    answers.push_back(std::to_string(at.recNo) + "/" + std::to_string(at.recordCount) + " " +
                      std::to_string(dataSet()->recNo()) + "/" + std::to_string(dataSet()->recordCount()));
  }
};

// The steps build on each other: each starts from the window and record the one before left. A
// move inside the window only shifts the current row. One past an edge brings in just enough rows,
// so from N02 N03 N04 >N05 a move by 3 gives N05 N06 N07 >N08, with the current record on the edge
// it crossed.
TEST_F(DataSetWindow, MovesKeepTheWindowAroundTheCurrentRecord) {
  TTable &table = stockTable(numberedStock(10));
  sourceFor(table, 4);
  struct Step {
    const char *what;
    std::function<void()> move;
    const char *window;
    std::int64_t recNo;
  } steps[] = {
      {"open", [] {}, ">N01 N02 N03 N04", 1},
      {"next inside", [&] { table.next(); }, "N01 >N02 N03 N04", 2},
      {"by 2 inside", [&] { table.moveBy(2); }, "N01 N02 N03 >N04", 4},
      {"next past the edge", [&] { table.next(); }, "N02 N03 N04 >N05", 5},
      {"by 3 past the edge", [&] { table.moveBy(3); }, "N05 N06 N07 >N08", 8},
      {"back inside", [&] { table.moveBy(-2); }, "N05 >N06 N07 N08", 6},
      {"back past the edge", [&] { table.moveBy(-3); }, ">N03 N04 N05 N06", 3},
      {"back past the edge again", [&] { table.moveBy(-2); }, ">N01 N02 N03 N04", 1},
      {"last", [&] { table.last(); }, "N07 N08 N09 >N10", 10},
      {"first", [&] { table.first(); }, ">N01 N02 N03 N04", 1},
      {"forward further than the window", [&] { table.moveBy(7); }, "N05 N06 N07 >N08", 8},
      {"record number: the middle row", [&] { table.setRecNo(3); }, "N02 >N03 N04 N05", 3},
      {"record number near the end", [&] { table.setRecNo(10); }, "N07 N08 N09 >N10", 10},
      {"record number not found", [&] { table.setRecNo(11); }, "N07 N08 N09 >N10", 10},
      {"record number 1", [&] { table.setRecNo(1); }, ">N01 N02 N03 N04", 1},
      {"locate exactly", [&] { EXPECT_TRUE(table.locate("Naim", std::string("N06"), {})); },
       "N05 >N06 N07 N08", 6},
      {"locate misses", [&] { EXPECT_FALSE(table.locate("Naim", std::string("n07"), {})); },
       "N05 >N06 N07 N08", 6},
      {"the current record's own number, nobody having asked for it",
       [&] {
         // All three calls share one step because the loop below asks recNo() after every step,
         // and here the number must not have been asked for before setRecNo().
         table.locate("Naim", std::string("N03"), {}); // N02 >N03 N04 N05
         table.moveBy(2);
         // Record 5 is already current, so the window must stay as it is. Placing it anew on the
         // middle row would give N04 >N05 N06 N07.
         table.setRecNo(5);
       },
       "N02 N03 N04 >N05", 5},
      {"locate a prefix in any case",
       [&] {
         // Both options are on, so "n0" matches N01, the first name that begins with it. There is
         // nothing before N01 to show, so it stands on the top row and not on the middle one.
         EXPECT_TRUE(table.locate("naim", std::string("n0"), {true, true}));
       },
       ">N01 N02 N03 N04", 1},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.move();
    EXPECT_EQ(names(table), step.window);
    EXPECT_EQ(table.recNo(), step.recNo);
  }
}

TEST_F(DataSetWindow, ShortTablesFillOnlyTheirRecords) {
  TTable &table = stockTable(numberedStock(2));
  sourceFor(table, 5);
  EXPECT_EQ(names(table), ">N01 N02");
  // Both records already fit into the five rows, so only the current row changes.
  table.last();
  EXPECT_EQ(names(table), "N01 >N02");
  table.setRecNo(1);
  EXPECT_EQ(names(table), ">N01 N02");
}

TEST_F(DataSetWindow, TheLargestWindowALinkWantsIsHeld) {
  TTable &table = stockTable(numberedStock(10));
  TDataSource &source = sourceFor(table, 3);
  EXPECT_EQ(names(table), ">N01 N02 N03");
  // From N01 this reaches N05, which comes in at the bottom of three rows.
  table.moveBy(4);
  EXPECT_EQ(names(table), "N03 N04 >N05");
  std::vector<std::string> log;
  auto big = std::make_unique<RecordingLink>("big", log);
  big->setDataSource(&source);
  // The two new rows are filled from below, N06 and N07, while the rows already held and the
  // current record keep their places.
  big->setWindowSize(5);
  EXPECT_EQ(names(table), "N03 N04 >N05 N06 N07");
  // Destroying the link takes its wish for five rows with it, and the window falls back to the
  // three of the remaining link. The current record must survive the cut.
  big.reset();
  EXPECT_EQ(table.windowCount(), 3);
  EXPECT_EQ(std::get<std::string>(table.field(0)->value()), "N05");
}

// moveBy() returns the signed number of records really passed, and a flag goes up only when a move
// runs short. From record 2 a move by 100 passes 8 and sets eof, but moving by 1 from record 9
// lands on record 10 with eof still false; the next attempt passes 0 and sets it. A move by 0
// leaves the flags alone.
TEST_F(DataSetWindow, BeginningAndEndFlags) {
  TTable &table = stockTable(numberedStock(10));
  struct Step {
    const char *what;
    std::function<int()> move;
    int passed;
    bool bof, eof;
    std::int64_t recNo;
  } steps[] = {
      {"backward at the beginning", [&] { return table.moveBy(-3); }, 0, true, false, 1},
      {"next clears the beginning", [&] { return table.moveBy(1); }, 1, false, false, 2},
      {"running out forward", [&] { return table.moveBy(100); }, 8, false, true, 10},
      {"forward at the end", [&] { return table.moveBy(1); }, 0, false, true, 10},
      {"backward from the end", [&] { return table.moveBy(-1); }, -1, false, false, 9},
      {"forward onto the last record", [&] { return table.moveBy(1); }, 1, false, false, 10},
      {"forward past it", [&] { return table.moveBy(1); }, 0, false, true, 10},
      {"running out backward", [&] { return table.moveBy(-100); }, -9, true, false, 1},
      {"last", [&] { return table.last(), 0; }, 0, false, true, 10},
      {"first", [&] { return table.first(), 0; }, 0, true, false, 1},
      {"zero", [&] { return table.moveBy(0); }, 0, true, false, 1},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.move(), step.passed);
    EXPECT_EQ(table.bof(), step.bof);
    EXPECT_EQ(table.eof(), step.eof);
    EXPECT_EQ(table.recNo(), step.recNo);
  }
}

// With no records the moves pass 0, going to record 1 does nothing, and both flags are up at once.
TEST_F(DataSetWindow, EmptyTableMovesNowhere) {
  TTable &table = stockTable();
  EXPECT_EQ(table.moveBy(1), 0);
  EXPECT_EQ(table.moveBy(-1), 0);
  table.last();
  table.first();
  table.setRecNo(1);
  EXPECT_FALSE(table.locate("Naim", std::string("N01"), {}));
  EXPECT_TRUE(table.bof() && table.eof() && table.isEmpty());
}

TEST_F(DataSetWindow, LinksHearOfMovesLastLinkedFirst) {
  TTable &table = stockTable(numberedStock(10));
  TDataSource &source = sourceFor(table, 3);
  std::vector<std::string> log;
  RecordingLink grid("grid", log), edit("edit", log), combo("combo", log);
  // The order of linking matters: the expected log has the reverse of it, combo first.
  for (RecordingLink *link : {&grid, &edit, &combo})
    link->setDataSource(&source);
  // Drops anything logged while linking, so that the log holds the moves alone.
  log.clear();
  table.next();
  table.moveBy(3);
  table.first();
  table.setRecNo(5);
  table.moveBy(1000);
  // The number after "scrolled" is how far the window's rows shifted, not how far the record
  // moved. The move by 3 from N02 to N05 takes the window from N01 N02 N03 to N03 N04 N05, which
  // is 2. Going to the first record is told as a change of the whole set instead.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "combo:scrolled 0", "edit:scrolled 0", "grid:scrolled 0",    // inside the window
                     "combo:scrolled 2", "edit:scrolled 2", "grid:scrolled 2",    // N03 N04 >N05
                     "combo:changed", "edit:changed", "grid:changed",             // first
                     "combo:scrolled 3", "edit:scrolled 3", "grid:scrolled 3",    // N04 >N05 N06
                     "combo:scrolled 4", "edit:scrolled 4", "grid:scrolled 4"})); // N08 N09 >N10
  log.clear();
  table.next(); // at the end: nothing moves, nothing is told
  EXPECT_TRUE(log.empty());

  // After a jump the record number is not known, the distances still are.
  table.locate("Naim", std::string("N05"), {});
  // N05 stands on the middle row after the jump, so the first step back stays inside the window
  // and tells 0. The second finds no row above and pulls in N03, which tells -1.
  table.prior();
  table.prior();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "combo:scrolled 3", "edit:scrolled 3", "grid:scrolled 3",       // all rows anew
                     "combo:scrolled 0", "edit:scrolled 0", "grid:scrolled 0",       // >N04 N05 N06
                     "combo:scrolled -1", "edit:scrolled -1", "grid:scrolled -1"})); // >N03 N04 N05
}

// Within one operation every link that asks gets the answer of one question
// to the storage, asked once the operation's moves are made; outside one,
// each question asks the storage again.
TEST_F(DataSetWindow, EachOperationAsksThePositionOnceForAllItsLinks) {
  db.createStock();
  db.addStock(numberedStock(10));
  // Declared before the links, so they are destroyed first and the closing in its destructor no
  // longer reaches them.
  CountingTable table;
  table.open();
  TDataSource &source = sourceFor(table, 3);
  PositionLink grid(source), bar(source);
  struct Step {
    const char *what;
    std::function<void()> operation;
    const char *answer; // "recNo/count", by position() and by recNo()/recordCount()
    int questions;
  } steps[] = {
      {"next", [&] { table.next(); }, "2/10 2/10", 1},
      {"last", [&] { table.last(); }, "10/10 10/10", 1},
      {"first", [&] { table.first(); }, "1/10 1/10", 1},
      {"record number", [&] { table.setRecNo(5); }, "5/10 5/10", 1},
      {"locate", [&] { table.locate("Naim", std::string("N07"), {}); }, "7/10 7/10", 1},
      {"edit", [&] { table.edit(); }, "7/10 7/10", 1},
      {"cancel", [&] { table.cancel(); }, "7/10 7/10", 1},
      {"edit, change and post",
       [&] { table.edit(), table.fieldByName("Kolvo")->setText("70"), table.post(); }, "7/10 7/10", 2},
      {"delete", [&] { table.deleteRecord(); }, "7/9 7/9", 1},
      {"insert", [&] { table.insert(); }, "-1/9 -1/9", 1},
      {"cancel the insert", [&] { table.cancel(); }, "7/9 7/9", 1},
  };
  // Each step starts where the last one ended. Edit, change and post costs 2 because edit and post
  // are an operation each, while the typed value arrives with its field and makes PositionLink ask
  // nothing. Deleting record 7 of 10 leaves the next one as 7 of 9, and a record being inserted
  // has the number -1.
  for (const Step &step : steps) {
    grid.answers.clear(), bar.answers.clear();
    // Reset after the previous step's checks, so that only this operation's questions count.
    table.questions = 0;
    step.operation();
    EXPECT_EQ(table.questions, step.questions) << step.what;
    // Without an answer the comparisons below would pass with nothing compared.
    ASSERT_FALSE(grid.answers.empty()) << step.what;
    for (const auto *answers : {&grid.answers, &bar.answers})
      for (const std::string &answer : *answers)
        EXPECT_EQ(answer, step.answer) << step.what;
  }
  // The same calls that shared one question inside an operation now cost one each, 3 for three
  // calls, so no answer is kept once an operation is over.
  table.questions = 0;
  table.position();
  table.recNo();
  table.position();
  EXPECT_EQ(table.questions, 3) << "outside an operation";
}

TEST_F(DataSetWindow, OpeningAndClosingTellTheLinks) {
  db.createStock();
  TTable &table = closedStockTable();
  TDataSource source;
  source.setDataSet(&table);
  std::vector<std::string> log;
  RecordingLink first("first", log), second("second", log);
  first.setDataSource(&source);
  second.setDataSource(&source);
  // Linked to a source whose table is still closed, a link is not active.
  EXPECT_FALSE(first.active());
  log.clear();
  table.open();
  EXPECT_TRUE(first.active());
  table.close();
  // Opening and closing leave the same four entries. Every link hears "active" before any hears
  // "state", and within each round the last linked comes first.
  EXPECT_EQ(log, (std::vector<std::string>{"second:active", "first:active", "second:state", "first:state",
                                           "second:active", "first:active", "second:state", "first:state"}));
  EXPECT_FALSE(second.active());
}

} // namespace
