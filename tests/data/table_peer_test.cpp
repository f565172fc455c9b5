// Another program on the same table: its locks keep our edits out, ours keep
// it out, and its changes show at the points where we read records again.
#include "tests/support/PeerProcess.h"
#include "tests/data/support/TableFixture.h"

#include "data/Exceptions.h"

#include <functional>

namespace {

class TablePeer : public TableTest {
protected:
  // Three records whose order is the same by name and as stored, so that the
  // peer's record numbers are ours.
  TTable &threeRecords(int windowRows = 1) {
    TTable &table = stockTable({"('A', 'a', 1, 1)", "('B', 'b', 2, 2)", "('C', 'c', 3, 3)"});
    sourceFor(table, windowRows);
    return table;
  }
  static std::string model(TDataSet &set, int row) {
    TDataSet::ActiveRowScope scope(set, row);
    return set.fieldByName("Model")->displayText();
  }
  PeerProcess startPeer() { return PeerProcess("table_peer", "FIRMA", "NALICH.DB"); }
};

TEST_F(TablePeer, ARecordThePeerHoldsCannotBeEditedUntilThePeerIsGone) {
  TTable &table = threeRecords();
  PeerProcess peer = startPeer();
  ASSERT_EQ(peer.readLine(), "ready");
  ASSERT_EQ(peer.ask("lock 1"), "locked");
  EXPECT_THROW(table.edit(), EDBEngineError);
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  table.next();
  EXPECT_NO_THROW(table.edit()); // only that record is held
  table.cancel();
  table.first();
  peer.kill();
  table.edit();
  EXPECT_EQ(table.state(), TDataSetState::Edit);
}

TEST_F(TablePeer, OurEditLockEndsWithPostCancelDeleteAndClose) {
  TTable &table = threeRecords();
  PeerProcess peer = startPeer();
  ASSERT_EQ(peer.readLine(), "ready");
  struct Case {
    const char *what;
    std::function<void()> end;
    const char *peerLocks;
  } cases[] = {
      {"post", [&] { table.post(); }, "lock 1"},
      {"cancel", [&] { table.cancel(); }, "lock 1"},
      {"delete", [&] { table.deleteRecord(); }, "lock 1"}, // now B stands first
      {"close", [&] { table.close(); }, "lock 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    table.edit();
    EXPECT_EQ(peer.ask(c.peerLocks).rfind("error ", 0), 0u);
    c.end();
    EXPECT_EQ(peer.ask(c.peerLocks), "locked");
    EXPECT_EQ(peer.ask("unlock"), "unlocked");
  }
}

TEST_F(TablePeer, ThePeersChangesShowWhenRecordsAreReadAgain) {
  TTable &table = threeRecords(3);
  PeerProcess peer = startPeer();
  ASSERT_EQ(peer.readLine(), "ready");
  ASSERT_EQ(peer.ask("set 1 1 changed a"), "changed");
  ASSERT_EQ(peer.ask("set 3 1 changed c"), "changed");
  EXPECT_EQ(model(table, 0), "a"); // nothing is read by itself
  table.edit();
  EXPECT_EQ(model(table, 0), "changed a");
  EXPECT_EQ(model(table, 2), "c");
  table.cancel();
  EXPECT_EQ(model(table, 2), "changed c");
  EXPECT_EQ(model(table, 0), "changed a");

  // The window is read again at post and delete, and on the way to the first or last record.
  struct Case {
    const char *what, *peerSets;
    std::function<void()> readAgain;
    int row;
    const char *shown;
  } cases[] = {
      {"last", "set 2 1 last", [&] { table.last(); }, 1, "last"},
      {"first", "set 3 1 first", [&] { table.first(); }, 2, "first"},
      {"post", "set 2 1 post",
       [&] {
         table.edit();
         table.post();
       },
       1, "post"},
      {"delete", "set 3 1 delete", [&] { table.deleteRecord(); }, 1, "delete"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(peer.ask(c.peerSets), "changed");
    EXPECT_NE(model(table, c.row), c.shown);
    c.readAgain();
    EXPECT_EQ(model(table, c.row), c.shown);
  }
}

TEST_F(TablePeer, ARecordThePeerDeletedFirstCannotBeEditedAndCountsAsDeleted) {
  TTable &table =
      stockTable({"('A', 'a', 1, 1)", "('B', 'b', 2, 2)", "('C', 'c', 3, 3)", "('D', 'd', 4, 4)"});
  sourceFor(table, 3);
  PeerProcess peer = startPeer();
  ASSERT_EQ(peer.readLine(), "ready");
  table.next();
  ASSERT_EQ(peer.ask("delete 2"), "deleted");
  EXPECT_THROW(table.edit(), EDBEngineError);
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  table.deleteRecord();
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_EQ(names(table), "A >C D");
  EXPECT_EQ(table.recordCount(), 3);

  // The last one: the record before it becomes current.
  table.last();
  ASSERT_EQ(peer.ask("delete 3"), "deleted");
  table.deleteRecord();
  EXPECT_EQ(names(table), "A >C");
  EXPECT_EQ(table.recNo(), 2);
  EXPECT_EQ(storedStock(), (std::vector<std::string>{"A|a|1|1", "C|c|3|3"}));
}

TEST_F(TablePeer, AMoveOntoARecordThePeerDeletedShowsWhereItLands) {
  TTable &table = threeRecords(3);
  PeerProcess peer = startPeer();
  ASSERT_EQ(peer.readLine(), "ready");
  ASSERT_EQ(peer.ask("delete 2"), "deleted");
  table.next();
  EXPECT_EQ(model(table, table.currentRow()), "c");
  EXPECT_EQ(table.windowCount(), 2);
  EXPECT_EQ(table.recNo(), 2);
  table.deleteRecord(); // the record shown is the one that goes
  EXPECT_EQ(storedStock(), (std::vector<std::string>{"A|a|1|1"}));
}

} // namespace

TEST_F(TablePeer, RecordNumbersCountWhatThePeerDeletedBeforeTheCurrentRecord) {
  TTable &table =
      stockTable({"('A', 'a', 1, 1)", "('B', 'b', 2, 2)", "('C', 'c', 3, 3)", "('D', 'd', 4, 4)"});
  sourceFor(table, 1);
  table.next();
  table.next();
  ASSERT_EQ(table.recNo(), 3);
  PeerProcess peer = startPeer();
  ASSERT_EQ(peer.readLine(), "ready");
  ASSERT_EQ(peer.ask("delete 1"), "deleted");
  EXPECT_EQ(table.recNo(), 2) << "C is the second record now";
  table.next();
  EXPECT_EQ(model(table, 0), "d");
  EXPECT_EQ(table.recNo(), 3);
  EXPECT_EQ(table.recordCount(), 3);
}

// A position asked right after the peer's change counts it: asked alone, and
// asked by a link while the next move tells of itself (the move's own
// statements see the change).
TEST_F(TablePeer, ThePositionRightAfterThePeersChangeCountsIt) {
  TTable &table = stockTable(
      {"('A', 'a', 1, 1)", "('B', 'b', 2, 2)", "('C', 'c', 3, 3)", "('D', 'd', 4, 4)", "('E', 'e', 5, 5)"});
  TDataSource &source = sourceFor(table, 1);
  struct AskingLink : TDataLink {
    void dataSetScrolled(int) override {
      const TDataSet::TPosition at = dataSet()->position();
      told = std::to_string(at.recNo) + "/" + std::to_string(at.recordCount);
    }
    std::string told;
  } link;
  link.setDataSource(&source);
  table.moveBy(2);
  ASSERT_EQ(table.recNo(), 3);
  PeerProcess peer = startPeer();
  ASSERT_EQ(peer.readLine(), "ready");
  auto position = [&] {
    const TDataSet::TPosition at = table.position();
    return std::to_string(at.recNo) + "/" + std::to_string(at.recordCount);
  };
  // The peer's numbers are in the order the records were stored: A B C D E.
  struct Step {
    const char *peerDoes;
    std::function<std::string()> ask;
    const char *position;
  } steps[] = {
      {"delete 1", position, "2/4"}, // B >C D E
      // B renamed Z goes to the end: >C D E Z, and the move is to D.
      {"set 1 0 Z", [&] { return table.next(), link.told; }, "2/4"},
      {"delete 2", [&] { return table.next(), link.told; }, "2/3"}, // C goes: D >E Z
  };
  for (const Step &step : steps) {
    ASSERT_NE(peer.ask(step.peerDoes).rfind("error", 0), 0u) << step.peerDoes;
    EXPECT_EQ(step.ask(), step.position) << step.peerDoes;
  }
  EXPECT_EQ(names(table), ">E");
}
