// Record editing: insert, append, edit, post, cancel, delete and the saving
// or abandoning of a pending record before a move.
#include "tests/data/support/TableFixture.h"

#include "data/Exceptions.h"

namespace {

// The tests order stock by name while storedStock lists it as written. numberedStock writes the
// highest number first, so of ten records N10 is stored[0] and N02 is stored[8]. In the text from
// names, ">" stands before the current record and "*" is a pending new one.
class DataSetEdit : public TableTest {
protected:
  // Sets the four stock fields of the pending record, so a test calls insert first and post, or a
  // move that posts, afterwards. Kolvo goes in as a 64-bit integer, the type its value is read
  // back as.
  static void fill(TDataSet &set, const std::string &naim, const std::string &model, int kolvo, double zena) {
    set.fieldByName("Naim")->setValue(naim);
    set.fieldByName("Model")->setValue(model);
    set.fieldByName("Kolvo")->setValue(std::int64_t{kolvo});
    set.fieldByName("Zena")->setValue(zena);
  }
};

TEST_F(DataSetEdit, EditOnAnEmptyTableInsertsAndCancelLeavesItEmpty) {
  TTable &table = stockTable();
  // There is no record to edit, so edit opens a new one instead.
  table.edit();
  EXPECT_EQ(table.state(), TDataSetState::Insert);
  // The pending row counts in the window but not as a record: windowCount is 1 while isEmpty still
  // holds, because nothing has been stored.
  EXPECT_EQ(table.windowCount(), 1);
  EXPECT_TRUE(table.rowIsNew(0));
  EXPECT_TRUE(table.isEmpty());
  table.cancel();
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_EQ(table.windowCount(), 0);
  EXPECT_TRUE(table.isEmpty());
  EXPECT_TRUE(storedStock().empty());
}

TEST_F(DataSetEdit, InsertStandsBeforeTheCurrentRecordAndCancelRestoresIt) {
  TTable &table = stockTable(numberedStock(10));
  sourceFor(table, 4);
  // A jump puts the record on the second of the four rows, N05 >N06 N07 N08, and next then moves
  // down one row without shifting the window.
  table.setRecNo(6);
  table.next();
  ASSERT_EQ(names(table), "N05 N06 >N07 N08");
  table.insert();
  // The new row takes the place of N07 and pushes it down, so N08 drops out of the four-row
  // window.
  EXPECT_EQ(names(table), "N05 N06 >* N07");
  // A pending record has no number until it is posted, and it counts as modified only once a field
  // has been set.
  EXPECT_EQ(table.recNo(), -1);
  EXPECT_FALSE(table.modified());
  EXPECT_TRUE(table.field(0)->isNull());
  table.cancel();
  EXPECT_EQ(names(table), "N05 N06 >N07 N08");
  EXPECT_EQ(table.recNo(), 7);
  EXPECT_EQ(table.recordCount(), 10);
}

TEST_F(DataSetEdit, AppendStandsAfterTheLastRecordAndCancelLeavesTheLastCurrent) {
  TTable &table = stockTable(numberedStock(10));
  sourceFor(table, 4);
  // Append first goes to the end of the table, wherever the current record was, and gives the
  // fourth row to the new record.
  table.append();
  EXPECT_EQ(names(table), "N08 N09 N10 >*");
  EXPECT_TRUE(table.eof());
  // With the new row gone the window is filled from above again, so N07 comes back and the last
  // record is current.
  table.cancel();
  EXPECT_EQ(names(table), "N07 N08 N09 >N10");
  EXPECT_EQ(table.recNo(), 10);
}

TEST_F(DataSetEdit, PostStoresTheRecordInItsPlaceAndKeepsItCurrentInItsRow) {
  TTable &table = stockTable(numberedStock(10));
  sourceFor(table, 4);
  table.next(); // N01 >N02 N03 N04
  table.edit();
  EXPECT_EQ(table.state(), TDataSetState::Edit);
  // The new name moves the record in the order: N02 leaves place 2 and N07x comes after N07, which
  // makes it record 7.
  table.fieldByName("Naim")->setValue(std::string("N07x"));
  EXPECT_TRUE(table.modified());
  table.post();
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_FALSE(table.modified());
  // The window is built anew around the record's new place, but the record stays on the second
  // row, where it stood during the edit.
  EXPECT_EQ(names(table), "N07 >N07x N08 N09");
  EXPECT_EQ(table.recNo(), 7);

  // The new record is begun on the second row, but N00 sorts before all others, so it can't stay
  // there and moves to the top row.
  table.insert();
  fill(table, "N00", "M0", 0, 0.5);
  table.post();
  EXPECT_EQ(names(table), ">N00 N01 N03 N04"); // nothing precedes it
  EXPECT_EQ(table.recordCount(), 11);
  const auto stored = storedStock();
  EXPECT_EQ(stored.size(), 11u);
  EXPECT_EQ(stored.back(), "N00|M0|0|0.5");
  // An edit changes the record where it is stored: N07x is still at index 8, where N02 was, while
  // the inserted N00 went to the end.
  EXPECT_EQ(stored[8], "N07x|M2|2|2");
}

TEST_F(DataSetEdit, AnUnchangedEditedRecordIsStillTestedAndStored) {
  TTable &table = stockTable({"('Сахар', NULL, 3, 2.5)"});
  // No field is set after this, yet post doesn't skip the record: the NULL it was read with fails
  // the test for required fields.
  table.edit();
  // The message names the field by its display label, not by the name used in fieldByName. The
  // failed post leaves the data set in Edit state, so the value can be filled in and posted again.
  EXPECT_EQ(failureOf([&] { table.post(); }), "Field 'Модель' must have a value");
  EXPECT_EQ(table.state(), TDataSetState::Edit);
  table.fieldByName("Model")->setValue(std::string("С1"));
  table.post();
  EXPECT_EQ(storedStock(), std::vector<std::string>{"Сахар|С1|3|2.5"});
}

// Which field a post names when fields are left empty, in field order.
TEST_F(DataSetEdit, RequiredFieldTestNamesTheFirstEmptyFieldInFieldOrder) {
  TTable &table = stockTable(numberedStock(1));
  TDataSource &source = sourceFor(table);
  std::vector<std::string> log;
  // Only Naim and Kolvo have a link. Zena has none, so a failure on Zena has nobody to send the
  // focus to and its case expects an empty log.
  RecordingFieldLink naim("combo", log, "Naim", &source), kolvo("edit2", log, "Kolvo", &source);
  struct Case {
    const char *what;
    std::vector<const char *> filled;
    const char *message;
    const char *focus;
  } cases[] = {
      {"all empty", {}, "Field 'Наименование' must have a value", "combo:focus"},
      {"only the quantity empty",
       {"Naim", "Model", "Zena"},
       "Field 'Количество' must have a value",
       "edit2:focus"},
      {"only the price empty", {"Naim", "Model", "Kolvo"}, "Field 'Цена' must have a value", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    table.insert();
    for (const char *name : c.filled) {
      TField *field = table.fieldByName(name);
      // The text is converted to the type of the field, so the two numeric fields need "1" where
      // the others can take "x".
      field->setText(field->fieldName() == "Kolvo" || field->fieldName() == "Zena" ? "1" : "x");
    }
    // Insert and the field changes may have told the links something; clearing here leaves only
    // what post causes.
    log.clear();
    EXPECT_EQ(failureOf([&] { table.post(); }), c.message);
    EXPECT_EQ(log, c.focus[0] ? std::vector<std::string>{c.focus} : std::vector<std::string>{});
    EXPECT_EQ(table.state(), TDataSetState::Insert);
    // A failed post must not lose what has been entered.
    for (const char *name : c.filled)
      EXPECT_FALSE(table.fieldByName(name)->isNull()) << name;
    // Without the cancel, the next insert would try to post this incomplete record and throw.
    table.cancel();
  }
  EXPECT_EQ(table.recordCount(), 1);

  // A field moved to the front is tested first.
  table.moveField(table.fieldByName("Zena"), 0);
  table.insert();
  // All fields are empty here, so only the order decides: Zena is named although Naim is empty
  // too.
  EXPECT_EQ(failureOf([&] { table.post(); }), "Field 'Цена' must have a value");
}

TEST_F(DataSetEdit, FocusRequestGoesLastLinkedFirstAndStopsAtTheFirstTaker) {
  TTable &table = stockTable();
  TDataSource &source = sourceFor(table);
  std::vector<std::string> log;
  // The order of declaration is the order of linking, which the test relies on. Three links share
  // Naim and one shows Model.
  RecordingFieldLink grid("grid", log, "Naim", &source), edit("edit1", log, "Naim", &source),
      hidden("hidden", log, "Naim", &source), other("edit2", log, "Model", &source);
  // This link is asked but declines, so the request goes on to the next one.
  hidden.takesFocus = false;
  table.insert();
  log.clear();
  EXPECT_THROW(table.post(), EDatabaseError);
  // Naim is the first empty field, so edit2, linked to Model, is not asked although it was linked
  // last. hidden declines, edit1 accepts, and grid is never reached.
  EXPECT_EQ(log, (std::vector<std::string>{"hidden:focus", "edit1:focus"}));
}

TEST_F(DataSetEdit, PendingTextIsWrittenAtPostAndAFailureEndsIt) {
  TTable &table = stockTable(numberedStock(2));
  TDataSource &source = sourceFor(table);
  std::vector<std::string> log;
  RecordingFieldLink model("edit1", log, "Model", &source), kolvo("edit2", log, "Kolvo", &source);
  model.edit();
  // Typed text stays in the link until the data set asks for it, so the record still holds the old
  // values when post begins.
  model.type("Новая");
  kolvo.type("40000");
  log.clear();
  EXPECT_EQ(failureOf([&] { table.post(); }),
            "40000 is not a valid value for field 'Количество'. The allowed range is -32768 to 32767");
  // The links write last linked first. edit2 fails on the range of its field, and edit1 is not
  // asked to write in this attempt.
  EXPECT_EQ(log, (std::vector<std::string>{"edit2:write 40000"}));
  EXPECT_EQ(table.state(), TDataSetState::Edit);
  // The text stays pending after the failure, so each later attempt to post or move meets the same
  // error until it is replaced.
  EXPECT_TRUE(kolvo.modified());
  EXPECT_EQ(failureOf([&] { table.next(); }),
            "40000 is not a valid value for field 'Количество'. The allowed range is -32768 to 32767");
  EXPECT_EQ(table.recNo(), 1);
  kolvo.type("7");
  // With a valid quantity in place the move writes both pending texts, posts, and only then steps
  // to record 2.
  table.next();
  EXPECT_EQ(table.recNo(), 2);
  EXPECT_EQ(storedStock()[1], "N01|Новая|7|1");
}

TEST_F(DataSetEdit, AMoveSavesAChangedRecordAndDropsAnUntouchedNewOne) {
  TTable &table = stockTable(numberedStock(5));
  sourceFor(table, 3);
  table.edit();
  table.fieldByName("Model")->setValue(std::string("Изменено"));
  // The changed record is posted before the move, and the result counts only the step itself.
  EXPECT_EQ(table.moveBy(1), 1);
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_EQ(storedStock()[4], "N01|Изменено|1|1");
  EXPECT_EQ(names(table), "N01 >N02 N03");

  table.insert();
  // The window was N01 >* N02. The untouched row is dropped, which makes N02 current again, and
  // the move goes on from there to N03.
  table.next();
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_EQ(names(table), "N01 N02 >N03");
  EXPECT_EQ(table.recordCount(), 5);

  // A new record with something in it is posted, and a failing post keeps it.
  table.insert();
  table.fieldByName("Naim")->setValue(std::string("N025"));
  // The move tries to post first, and the exception leaves it before anything has moved, so the
  // new row stays current with its value.
  EXPECT_EQ(failureOf([&] { table.first(); }), "Field 'Модель' must have a value");
  EXPECT_EQ(table.state(), TDataSetState::Insert);
  EXPECT_EQ(names(table), "N01 N02 >*");
  // Insert and setRecNo go through the same post first, so neither can get past an incomplete
  // record.
  EXPECT_EQ(failureOf([&] { table.insert(); }), "Field 'Модель' must have a value");
  EXPECT_EQ(failureOf([&] { table.setRecNo(1); }), "Field 'Модель' must have a value");
  EXPECT_EQ(table.recordCount(), 5);
  fill(table, "N025", "M", 1, 1);
  table.prior(); // posted, then one back from where it stands
  // N025 was posted as the third record, between N02 and N03, so one step back gives N02.
  EXPECT_EQ(names(table), "N01 >N02 N025");
  EXPECT_EQ(table.recordCount(), 6);
}

TEST_F(DataSetEdit, AStoreTheEngineRefusesKeepsTheRecordAndItsState) {
  TTable &table = productTable({"('Сахар', 1)", "('Мука', 2)"});
  table.append();
  table.fieldByName("Naim")->setValue(std::string("Сахар"));
  table.fieldByName("NSklad")->setValue(std::int64_t{3});
  // The required fields are filled, so post reaches the engine, which refuses a second 'Сахар'.
  // The error is of another type than the one for an empty field.
  EXPECT_THROW(table.post(), EDBEngineError);
  EXPECT_EQ(table.state(), TDataSetState::Insert);
  EXPECT_EQ(std::get<std::string>(table.fieldByName("Naim")->value()), "Сахар");
  // Correcting the one field is enough, since the failed store has kept the others.
  table.fieldByName("Naim")->setValue(std::string("Соль"));
  table.post();
  EXPECT_EQ(table.recordCount(), 3);
  EXPECT_EQ(std::get<std::string>(table.fieldByName("Naim")->value()), "Соль");
}

TEST_F(DataSetEdit, DeleteMakesTheNextRecordCurrentOrThePreviousAtTheEnd) {
  TTable &table = stockTable(numberedStock(4));
  sourceFor(table, 3);
  table.next();
  table.deleteRecord();
  // N03 moves up into the row and the record number of the deleted N02.
  EXPECT_EQ(names(table), "N01 >N03 N04");
  EXPECT_EQ(table.recNo(), 2);
  table.last();
  table.deleteRecord();
  // N04 was the last record, so there is no next one and the previous becomes current.
  EXPECT_EQ(names(table), "N01 >N03");
  EXPECT_EQ(table.recNo(), 2);
  EXPECT_EQ(table.recordCount(), 2);
  table.deleteRecord();
  // The first of these deletes removes N03 and falls back to N01, the second removes N01 and
  // empties the table.
  table.deleteRecord();
  EXPECT_TRUE(table.isEmpty());
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_EQ(table.windowCount(), 0);
  EXPECT_EQ(failureOf([&] { table.deleteRecord(); }),
            "Table2: Cannot perform this operation on an empty dataset");
  EXPECT_TRUE(storedStock().empty());
}

TEST_F(DataSetEdit, DeleteInEditStateTakesThePendingChangesAlongAndInInsertStateCancels) {
  TTable &table = stockTable(numberedStock(3));
  table.edit();
  table.fieldByName("Model")->setValue(std::string("x"));
  table.deleteRecord();
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  // The stored record is gone together with its pending change; the next edit or move has nothing
  // left to post.
  EXPECT_EQ(storedStock(), (std::vector<std::string>{"N03|M3|3|3", "N02|M2|2|2"}));
  table.insert();
  table.fieldByName("Model")->setValue(std::string("x"));
  // The new record was never stored, so nothing is removed and the count stays at 2.
  table.deleteRecord();
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_EQ(table.recordCount(), 2);
}

TEST_F(DataSetEdit, CancelOfAnEditShowsTheStoredValuesAgain) {
  TTable &table = stockTable(numberedStock(2));
  table.edit();
  table.fieldByName("Kolvo")->setValue(std::int64_t{50});
  table.cancel();
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_EQ(std::get<std::int64_t>(table.fieldByName("Kolvo")->value()), 1);
  table.cancel(); // nothing to cancel
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  // Unlike cancel, post outside an editing state is an error.
  EXPECT_EQ(failureOf([&] { table.post(); }), "Table2: Dataset not in edit or insert mode");
}

TEST_F(DataSetEdit, OperationsTellTheLinksInTheirOrder) {
  TTable &table = stockTable(numberedStock(3));
  TDataSource &source = sourceFor(table);
  std::vector<std::string> log;
  RecordingLink grid("grid", log, &source);
  // Each step begins in the state the previous one left, so the order of the entries matters. Post
  // asks the links for pending text ("update") before it tells them of the new state. A move away
  // from an untouched new record first tells of its dropping and then of the scrolling. Delete in
  // Browse state changes no state and reports only the changed records.
  expectHeard(
      log,
      {
          {"edit", [&] { table.edit(); }, {"grid:state", "grid:record *"}},
          {"edit again", [&] { table.edit(); }, {}},
          {"a value", [&] { table.fieldByName("Model")->setValue(std::string("x")); }, {"grid:record Model"}},
          {"post", [&] { table.post(); }, {"grid:update", "grid:state", "grid:changed"}},
          {"insert", [&] { table.insert(); }, {"grid:state", "grid:changed"}},
          {"a move drops it",
           [&] { table.next(); },
           {"grid:update", "grid:state", "grid:changed", "grid:scrolled 1"}},
          {"append", [&] { table.append(); }, {"grid:state", "grid:changed"}},
          {"cancel", [&] { table.cancel(); }, {"grid:state", "grid:changed"}},
          {"delete", [&] { table.deleteRecord(); }, {"grid:changed"}},
      });
}

} // namespace
