// The stock table on a server whose connection breaks under it (through the
// fault proxy): the data set waits for the engine only inside the waits it
// announces, tells the user the engine's one text, and a post across a break
// ends as it ended on the server, the record kept as typed when not stored.
#include "tests/data/support/TableFixture.h"
#include "tests/support/FaultProxy.h"

#include "data/Exceptions.h"
#include "data/Session.h"
#include "dbengine.h"

#include <functional>

namespace {

class TableServerFaults : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    if (IsSkipped())
      return;
    if (!db.onServer())
      GTEST_SKIP() << "a server's connection breaks: SKLAD_TEST_DRIVER=postgresql with a server";
    if (!proxy.missing().empty())
      GTEST_SKIP() << proxy.missing();
    db.createStock();
    db.addStock({"('Молоко', 'М1', 5, 10.5)", "('Хлеб', 'Х1', 3, 25.5)"});
  }
  void TearDown() override {
    if (table)
      table->close();
    table.reset();
  }
  // The stock table of a workstation whose path to the server goes through the proxy.
  TTable &remoteStock() {
    table = newStockTable();
    table->setDatabaseName(proxy.through(db.target()));
    table->open();
    sourceFor(*table, 2);
    return *table;
  }
  std::vector<std::vector<std::string>> stored() {
    return db.rows("NALICH.DB", "SELECT \"Naim\", \"Kolvo\" FROM \"NALICH\" ORDER BY 1");
  }

  FaultProxy proxy;
  std::unique_ptr<TTable> table;
};

std::string countOf(const std::string &text, const std::string &part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return std::to_string(count);
}

} // namespace

// Every round trip to the server that an action of a data set makes falls
// inside a wait the session announces (the window's hourglass).
TEST_F(TableServerFaults, EveryRoundTripOfADataSetActionIsInsideAnAnnouncedWait) {
  TTable &stock = remoteStock();
  unsigned long long inside = 0, startedAt = 0;
  Session().onEngineWaiting = [&](bool waiting) {
    if (waiting)
      startedAt = dbe_postgresql_round_trips();
    else
      inside += dbe_postgresql_round_trips() - startedAt;
  };
  struct Restore {
    ~Restore() { Session().onEngineWaiting = nullptr; }
  } restore;
  struct Case {
    const char *action;
    std::function<void()> act;
  } cases[] = {
      {"last", [&] { stock.last(); }},
      {"first", [&] { stock.first(); }},
      {"next", [&] { stock.next(); }},
      {"record number", [&] { stock.setRecNo(1); }},
      // Twice: the first may be answered by what the last move read along.
      {"count",
       [&] {
         (void)stock.recordCount();
         (void)stock.recordCount();
       }},
      {"locate", [&] { stock.locate("Naim", std::string("Хлеб"), {}); }},
      {"edit", [&] { stock.edit(); }},
      {"post",
       [&] {
         stock.fieldByName("Kolvo")->setText("4");
         stock.post();
       }},
      {"edit and cancel",
       [&] {
         stock.edit();
         stock.cancel();
       }},
      {"append and post",
       [&] {
         stock.append();
         stock.fieldByName("Naim")->setText("Сыр");
         stock.fieldByName("Model")->setText("С1");
         stock.fieldByName("Kolvo")->setText("1");
         stock.fieldByName("Zena")->setText("1");
         stock.post();
       }},
      {"delete", [&] { stock.deleteRecord(); }},
      {"another order", [&] { stock.setIndexName(""); }},
      {"close and open",
       [&] {
         stock.close();
         stock.open();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    inside = 0;
    const unsigned long long before = dbe_postgresql_round_trips();
    c.act();
    const unsigned long long trips = dbe_postgresql_round_trips() - before;
    EXPECT_GT(trips, 0u);
    EXPECT_EQ(inside, trips) << "every round trip inside a wait";
  }
}

// A lost server is the engine's one text, with libpq's words once as its
// detail however many calls failed.
TEST_F(TableServerFaults, ALostServerIsOneTextWithLibpqsWordsOnce) {
  TTable &stock = remoteStock();
  ASSERT_EQ(proxy.ask("close"), "closed 1");
  ASSERT_EQ(proxy.ask("refuse"), "refusing");
  for (const char *call : {"edit", "next", "last"}) {
    SCOPED_TRACE(call);
    const std::string text = failureOf([&] {
      std::string name = call;
      if (name == "edit")
        stock.edit();
      else if (name == "next")
        stock.next();
      else
        stock.last();
    });
    EXPECT_EQ(text.rfind("The database server cannot be reached\r\n", 0), 0u) << text;
    EXPECT_EQ(countOf(text, "The database server cannot be reached"), "1") << text;
    EXPECT_EQ(countOf(text, "server closed the connection unexpectedly"), "1") << text;
    EXPECT_EQ(text.find('\t'), std::string::npos) << text;
    EXPECT_EQ(countOf(text, "\r\n"), "1") << text;
  }
  ASSERT_EQ(proxy.ask("accept"), "accepting");
  stock.last();
  EXPECT_EQ(stock.fieldByName("Naim")->displayText(), "Хлеб");
}

// A post whose answer was lost: the record stored is the post done (browse
// state); the one not stored is a failure and the record stays as typed; a
// second post of it stores it once.
TEST_F(TableServerFaults, APostAcrossABreakEndsAsItEndedOnTheServer) {
  struct Case {
    const char *state;
    const char *fault;
    bool stored;
  } cases[] = {
      {"insert", "lose-reply COMMIT", true},
      {"insert", "lose-request COMMIT", false},
      {"edit", "lose-reply COMMIT", true},
      {"edit", "lose-request COMMIT", false},
      {"edit", "orphan", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.state) + ", " + c.fault);
    db.exec("NALICH.DB", "DELETE FROM \"NALICH\"; INSERT INTO \"NALICH\" VALUES ('Молоко', 'М1', 5, 10.5)");
    TTable &stock = remoteStock();
    const bool inserting = std::string(c.state) == "insert";
    if (inserting) {
      stock.append();
      stock.fieldByName("Naim")->setText("Сыр");
      stock.fieldByName("Model")->setText("С1");
      stock.fieldByName("Zena")->setText("1");
    } else {
      stock.edit();
    }
    stock.fieldByName("Kolvo")->setText("8");
    ASSERT_NE(proxy.ask(c.fault), "unknown command");
    const std::string told = failureOf([&] { stock.post(); });
    const auto posted = inserting ? std::vector<std::vector<std::string>>{{"Молоко", "5"}, {"Сыр", "8"}}
                                  : std::vector<std::vector<std::string>>{{"Молоко", "8"}};
    if (c.stored) {
      EXPECT_EQ(told, "");
      EXPECT_EQ(stock.state(), TDataSetState::Browse);
    } else {
      EXPECT_EQ(told.rfind("The database server cannot be reached", 0), 0u) << told;
      EXPECT_EQ(stock.state(), inserting ? TDataSetState::Insert : TDataSetState::Edit);
      EXPECT_EQ(stock.fieldByName("Kolvo")->displayText(), "8") << "as typed";
      EXPECT_EQ(stored(), (std::vector<std::vector<std::string>>{{"Молоко", "5"}}));
      stock.post();
      EXPECT_EQ(stock.state(), TDataSetState::Browse);
    }
    EXPECT_EQ(stored(), posted) << "stored once";
    EXPECT_EQ(stock.fieldByName("Kolvo")->displayText(), "8");
    stock.edit(); // its own old session holds the record no more
    stock.cancel();
    table->close();
  }
}
