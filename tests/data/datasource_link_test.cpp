// Data sources and links: the start-editing request, field links, and the
// lifetime of the connections between data sets, sources and links.
#include "tests/data/support/TableFixture.h"

#include <algorithm>

namespace {

// A request to edit goes from the link to its source and on to the data set; the result tells the
// link whether it may change the record.
class DataSourceLink : public TableTest {};

TEST_F(DataSourceLink, StartEditingRequestEditsOnlyInBrowseState) {
  TTable &table = stockTable(numberedStock(2));
  TDataSource &source = sourceFor(table);
  std::vector<std::string> log;
  RecordingLink link("edit", log, &source);

  source.setAutoEdit(false);
  // With automatic editing off the source refuses the request, and the data set stays as it was.
  EXPECT_FALSE(link.edit());
  EXPECT_EQ(table.state(), TDataSetState::Browse);

  source.setAutoEdit(true);
  link.setReadOnly(true);
  EXPECT_FALSE(link.edit()); // a read-only control never asks
  EXPECT_EQ(table.state(), TDataSetState::Browse);

  // Both conditions are needed: the link must not be read-only and the source must allow automatic
  // editing.
  link.setReadOnly(false);
  EXPECT_TRUE(link.edit());
  EXPECT_EQ(table.state(), TDataSetState::Edit);
  table.cancel();

  table.insert();
  // The data set is already taking input, so the request succeeds without turning Insert into
  // Edit.
  EXPECT_TRUE(link.edit());
  EXPECT_EQ(table.state(), TDataSetState::Insert); // nothing else happens
}

TEST_F(DataSourceLink, StartEditingOnAnEmptyTableInserts) {
  TTable &table = stockTable();
  TDataSource &source = sourceFor(table);
  std::vector<std::string> log;
  RecordingFieldLink kolvo("edit2", log, "Kolvo", &source);
  // The request ends in the data set's own edit, which opens a new record when there is none.
  EXPECT_TRUE(kolvo.edit());
  EXPECT_EQ(table.state(), TDataSetState::Insert);
  EXPECT_TRUE(kolvo.editing());
}

TEST_F(DataSourceLink, FieldLinkFindsItsFieldWhileTheDataSetIsOpen) {
  db.createStock();
  db.addStock({"('A', 'a', 1, 1)"});
  TTable &table = closedStockTable();
  TDataSource source;
  source.setDataSet(&table);
  std::vector<std::string> log;
  // Field names are matched without regard to case, so MODEL finds Model. Netu is no field of the
  // table, and that link simply stays without one.
  RecordingFieldLink model("edit1", log, "MODEL", &source), none("nothing", log, "Netu", &source);
  // A closed data set gives the link no field, even though the name is right.
  EXPECT_EQ(model.field(), nullptr);
  log.clear();
  table.open();
  EXPECT_EQ(model.field(), table.fieldByName("Model"));
  EXPECT_EQ(none.field(), nullptr);
  // Without a field there is nothing to change, so this holds even while the table is open.
  EXPECT_FALSE(none.canModify());
  // A link first hears that it is active and then that its data changed, and the one without a
  // field hears both as well.
  EXPECT_EQ(log, (std::vector<std::string>{"nothing:active", "nothing:data", "edit1:active", "edit1:data"}));
  table.close();
  EXPECT_EQ(model.field(), nullptr);
}

TEST_F(DataSourceLink, FieldLinkFollowsEditingAndShowsItsFieldAgain) {
  TTable &table = stockTable(numberedStock(3));
  TDataSource &source = sourceFor(table);
  std::vector<std::string> log;
  RecordingFieldLink model("edit1", log, "Model", &source);
  // The steps build on each other: the value is set in the state edit opened. The link passes on
  // changes of its own field only, so the new Kolvo is not heard. When editing starts or ends, the
  // link tells of that before it shows its data again.
  expectHeard(
      log, {
               {"edit", [&] { table.edit(); }, {"edit1:editing", "edit1:data"}},
               {"its field changes",
                [&] { table.fieldByName("Model")->setValue(std::string("x")); },
                {"edit1:data"}},
               {"another field changes", [&] { table.fieldByName("Kolvo")->setValue(std::int64_t{4}); }, {}},
               {"post", [&] { table.post(); }, {"edit1:not editing", "edit1:data"}},
               {"a move", [&] { table.next(); }, {"edit1:data"}},
               {"first", [&] { table.first(); }, {"edit1:data"}},
           });
}

TEST_F(DataSourceLink, FieldLinkModifiedMarkAndPendingText) {
  TTable &table = stockTable(numberedStock(2));
  TDataSource &source = sourceFor(table);
  std::vector<std::string> log;
  RecordingFieldLink model("edit1", log, "Model", &source);
  model.edit();
  model.type("новая");
  EXPECT_TRUE(model.modified());
  log.clear();
  table.checkBrowseMode(); // writes, then posts the changed record
  // The write must come first in the log, since a post without it would store the old value.
  EXPECT_EQ(log.front(), "edit1:write новая");
  // Once written, the text is no longer pending and later posts don't write it again.
  EXPECT_FALSE(model.modified());
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_EQ(storedStock()[1], "N01|новая|1|1");

  model.edit();
  model.type("сброшено");
  table.cancel(); // the data set changed: typed text is dropped
  EXPECT_FALSE(model.modified());
  log.clear();
  table.edit();
  table.post();
  // If the typed text had outlived the cancel, this second edit and post would have written it
  // into the record.
  EXPECT_EQ(std::count(log.begin(), log.end(), "edit1:write сброшено"), 0);
}

TEST_F(DataSourceLink, ReadOnlyFieldOrTableGivesNoEditingLink) {
  db.exec("NAIM.db", "CREATE TABLE NAIM (Id INTEGER PRIMARY KEY AUTOINCREMENT, Naim VARCHAR(20));"
                     "INSERT INTO NAIM (Naim) VALUES ('A');");
  TTable &table = openTable("NAIM.db");
  TDataSource &source = sourceFor(table);
  std::vector<std::string> log;
  RecordingFieldLink id("id", log, "Id", &source), naim("naim", log, "Naim", &source);
  // Id is filled by the engine and so can't be modified; its link refuses before the data set is
  // asked.
  EXPECT_FALSE(id.edit()); // never asks
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_TRUE(naim.edit());
  // Both links share one data set in Edit state, but a link counts as editing only if its own
  // field can be changed.
  EXPECT_FALSE(id.editing());
  EXPECT_TRUE(naim.editing());
  table.cancel();
  table.close();
  // The setting is made while the table is closed and shows after it is opened again. Naim, which
  // could be edited before, then refuses too.
  table.setReadOnly(true);
  table.open();
  EXPECT_FALSE(naim.canModify());
  EXPECT_FALSE(naim.edit());
}

TEST_F(DataSourceLink, ConnectionsEndWithWhicheverSideGoesFirst) {
  db.createStock();
  std::vector<std::string> log;
  // Held by pointer, as the test has to destroy the table while source and links still refer to
  // it.
  auto table = newStockTable();
  table->setName("Table2");
  table->open();
  auto source = std::make_unique<TDataSource>();
  // The source only refers to the table and doesn't own it.
  source->setDataSet(table.get());
  RecordingLink grid("grid", log), edit("edit", log);
  grid.setDataSource(source.get());
  edit.setDataSource(source.get());
  grid.setWindowSize(5);
  EXPECT_TRUE(grid.active());
  // The table goes first. It must clear the pointer in the source and make the links inactive, or
  // both would keep pointing at a destroyed object.
  table.reset();
  EXPECT_EQ(source->dataSet(), nullptr);
  EXPECT_FALSE(grid.active());
  EXPECT_EQ(grid.dataSet(), nullptr);
  // Now the source goes before its links, and each of them has to let go of it. At the end of the
  // test the links are destroyed without a source.
  source.reset();
  EXPECT_EQ(grid.dataSource(), nullptr);
  EXPECT_EQ(edit.dataSource(), nullptr);
}

} // namespace
