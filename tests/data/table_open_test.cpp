// Opening a table: connection, order, fields made or bound, failures.
#include "tests/data/support/TableFixture.h"

#include "data/Exceptions.h"
#include "data/Session.h"

#include <cstdlib>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The class adds nothing to TableTest. It only gives these tests a suite name, and each test still
// starts from a fixture and a database of its own.
class TableOpen : public TableTest {};

TEST_F(TableOpen, OpensInIndexOrderWithTheFirstRecordCurrent) {
  // The rows go in as Сахар, Молоко, Гречка, the reverse of their order by Naim. A table that
  // ignored the index would put Сахар in row 0 and fail the check of the first row.
  TTable &table =
      stockTable({"('Сахар', 'С1', 3, 2.5)", "('Молоко', 'М1', 5, 10)", "('Гречка', 'Г1', 1, 7)"});
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_TRUE(table.bof());
  EXPECT_FALSE(table.eof());
  EXPECT_EQ(table.recNo(), 1);
  EXPECT_EQ(table.recordCount(), 3);
  // The lookup ignores case, and the field keeps the spelling it was given: "naim" finds "Naim".
  EXPECT_EQ(table.fieldByName("naim")->fieldName(), "Naim");
  EXPECT_EQ(rowText(table, 0), "Гречка|Г1|1|7");
  table.next();
  // The row is asked for through currentRow(), so the check holds whether next() scrolled the
  // window or moved within it.
  EXPECT_EQ(rowText(table, table.currentRow()), "Молоко|М1|5|10");
  EXPECT_EQ(table.recNo(), 2);
}

TEST_F(TableOpen, EmptyTableOpensInBrowseWithNoCurrentRecord) {
  TTable &table = stockTable();
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_TRUE(table.isEmpty());
  // With no records both ends are reached at once, so a loop that runs until eof() does not start.
  EXPECT_TRUE(table.bof());
  EXPECT_TRUE(table.eof());
  EXPECT_EQ(table.windowCount(), 0);
  // Without a current record the number is -1, not 0, while the count is an ordinary 0.
  EXPECT_EQ(table.recNo(), -1);
  EXPECT_EQ(table.recordCount(), 0);
  // Reading a field without a current record is allowed and gives null instead of throwing.
  EXPECT_TRUE(table.field(0)->isNull());
}

TEST_F(TableOpen, WithoutPersistentFieldsMakesOneFieldPerColumnAndDropsThemOnClose) {
  db.exec("NAIM.db", "CREATE TABLE NAIM (Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT,"
                     " Kod INTEGER NOT NULL DEFAULT 0, Ves FLOAT, Kratko CHAR(4));");
  db.exec("NAIM.db", "INSERT INTO NAIM VALUES ('Сахар', 2, 1, 0.5, 'С');");
  // The file was made as NAIM.db and is opened as naim.DB, so the name must be matched without
  // regard to case.
  TTable &table = openTable("naim.DB");
  // The loop below reads fields 0 to 4, so a wrong count has to end the test here.
  ASSERT_EQ(table.fieldCount(), 5);
  struct Expected {
    const char *name;
    TFieldKind kind;
    int size;
    bool required;
  };
  // Kod is NOT NULL but has a default, so a row can be stored without a value for it and the field
  // is not required. Naim has no default and is required. Only the two text kinds carry a size, 20
  // and 4 as declared.
  const Expected expected[] = {{"Naim", TFieldKind::String, 20, true},
                               {"NSklad", TFieldKind::SmallInt, 0, false},
                               {"Kod", TFieldKind::Integer, 0, false},
                               {"Ves", TFieldKind::Float, 0, false},
                               {"Kratko", TFieldKind::FixedChar, 4, false}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].name);
    TField *field = table.field(i);
    EXPECT_EQ(field->fieldName(), expected[i].name);
    EXPECT_EQ(field->displayLabel(), expected[i].name);
    EXPECT_EQ(field->kind(), expected[i].kind);
    EXPECT_EQ(field->size(), expected[i].size);
    EXPECT_EQ(field->required(), expected[i].required);
    EXPECT_FALSE(field->readOnly());
  }
  EXPECT_EQ(std::get<std::string>(table.field(0)->value()), "Сахар");
  // The value of a SMALLINT is held as a 64-bit integer. std::get throws if the value has another
  // type, so this line checks the type along with the number.
  EXPECT_EQ(std::get<std::int64_t>(table.field(1)->value()), 2);
  table.close();
  // Fields made from columns last only while the table is open, so code must ask for them again
  // after a reopen. Persistent fields stay in place, as the binding test below shows.
  EXPECT_EQ(table.fieldCount(), 0);
  EXPECT_EQ(table.state(), TDataSetState::Inactive);
  table.open();
  EXPECT_EQ(table.fieldCount(), 5);
}

TEST_F(TableOpen, AutoIncrementColumnIsReadOnly) {
  db.exec("NAIM.db", "CREATE TABLE NAIM (Id INTEGER PRIMARY KEY AUTOINCREMENT, Naim VARCHAR(20));");
  TTable &table = openTable("NAIM.db");
  // The database assigns this column's value. The plain INTEGER column Kod in the test above gives
  // a field that can be written.
  EXPECT_EQ(table.field(0)->kind(), TFieldKind::AutoInc);
  EXPECT_TRUE(table.field(0)->readOnly());
}

// How the persistent fields of the stock table bind to columns of other kinds.
TEST_F(TableOpen, PersistentFieldsBindByNameAndKind) {
  // The failure is compared as a whole message, which names a field by its label, 'Модель', and
  // not by its column, Model. The cases show how far a kind stretches: Kolvo, a SmallInt field,
  // takes SMALLINT, INTEGER and WORD but not BIGINT or FLOAT, and Zena takes CURRENCY, FLOAT and
  // MONEY but not INTEGER. A column declared without a type counts as Unknown and is refused.
  struct Case {
    const char *columns;
    const char *failure; // "" when it opens
  } cases[] = {
      {"Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY", ""},
      {"Naim CHAR(40), Model TEXT, Kolvo INTEGER, Zena FLOAT", ""},
      {"naim VARCHAR(20), MODEL VARCHAR(50), Kolvo WORD, Zena MONEY", ""},
      {"Naim VARCHAR(20), Kolvo SMALLINT, Zena CURRENCY", "Table2: Field 'Модель' not found"},
      {"Naim VARCHAR(20), Model VARCHAR(50), Kolvo VARCHAR(5), Zena CURRENCY",
       "Table2: Type mismatch for field 'Количество', expecting: SmallInt actual: String"},
      {"Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena INTEGER",
       "Table2: Type mismatch for field 'Цена', expecting: Currency actual: Integer"},
      {"Naim SMALLINT, Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY",
       "Table2: Type mismatch for field 'Наименование', expecting: String actual: SmallInt"},
      {"Naim VARCHAR(20), Model VARCHAR(50), Kolvo FLOAT, Zena CURRENCY",
       "Table2: Type mismatch for field 'Количество', expecting: SmallInt actual: Float"},
      // Kinds the stock fields do not take, however near they come.
      {"Naim VARCHAR(20), Model VARCHAR(50), Kolvo BIGINT, Zena CURRENCY",
       "Table2: Type mismatch for field 'Количество', expecting: SmallInt actual: LargeInt"},
      {"Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena DECIMAL(10,2)",
       "Table2: Type mismatch for field 'Цена', expecting: Currency actual: BCD"},
      {"Naim, Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY",
       "Table2: Type mismatch for field 'Наименование', expecting: String actual: Unknown"},
      {"Naim VARCHAR(20), Model DATE, Kolvo SMALLINT, Zena CURRENCY",
       "Table2: Type mismatch for field 'Модель', expecting: String actual: Date"},
      {"Naim VARCHAR(20), Model VARCHAR(50), Kolvo BOOLEAN, Zena CURRENCY",
       "Table2: Type mismatch for field 'Количество', expecting: SmallInt actual: Boolean"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    // The counter goes up here, so the next line uses n - 1 to name the table like its file: the
    // first case makes table T0 in T0.DB.
    const std::string file = "T" + std::to_string(n++) + ".DB";
    db.exec(file, "CREATE TABLE T" + std::to_string(n - 1) + " (" + c.columns + ");");
    TTable &table = closedStockTable();
    table.setTableName(file);
    // These tables have no index. With one still named, open() would fail on the index and never
    // show how the fields bind.
    table.setIndexName("");
    try {
      table.open();
      // Reached only when open() succeeded, so a case that expected a message fails here and
      // prints it.
      EXPECT_STREQ(c.failure, "");
      EXPECT_EQ(table.state(), TDataSetState::Browse);
    } catch (const EDBEngineError &e) {
      // No case expects an engine failure: a field that does not bind is reported as an
      // EDatabaseError with the message listed above.
      ADD_FAILURE() << "engine failure " << e.what();
    } catch (const EDatabaseError &e) {
      EXPECT_EQ(e.message(), c.failure);
      EXPECT_EQ(table.state(), TDataSetState::Inactive);
      EXPECT_EQ(table.fieldCount(), 4); // persistent fields stay
    }
  }
}

TEST_F(TableOpen, MissingIndexOrTableFailsWithTheEngineFailure) {
  db.createStock();
  TTable &table = closedStockTable();
  // Model is a column of the stock table, but an index name has to be that of an index.
  table.setIndexName("Model");
  EXPECT_THROW(table.open(), EDBEngineError);
  EXPECT_EQ(table.state(), TDataSetState::Inactive);
  table.setIndexName("Naim");
  table.setTableName("NETU.DB");
  EXPECT_THROW(table.open(), EDBEngineError);
  EXPECT_EQ(table.state(), TDataSetState::Inactive);
  // The same object opens after two failed attempts, so a failed open() must leave nothing behind
  // that blocks the next one.
  table.setTableName("NALICH.DB");
  table.open();
  EXPECT_EQ(table.state(), TDataSetState::Browse);
}

TEST_F(TableOpen, ChangingTheIndexOfAnOpenTableKeepsTheCurrentRecord) {
  db.createStock();
  db.addStock({"('C', 'c', 3, 3)", "('A', 'a', 1, 1)", "('B', 'b', 2, 2)"});
  TTable &table = closedStockTable();
  // Without an index the records come in the order they were stored, which puts C first.
  table.setIndexName("");
  table.open();
  EXPECT_EQ(rowText(table, 0), "C|c|3|3");
  // A failed change must leave the open table as it was, including the index name it reports.
  EXPECT_THROW(table.setIndexName("Netu"), EDBEngineError);
  EXPECT_EQ(table.indexName(), "");
  table.setIndexName("Naim");
  EXPECT_EQ(rowText(table, 0), "C|c|3|3");
  // The record is the same but its number is not: C was first as stored and is third by name.
  EXPECT_EQ(table.recNo(), 3);
  table.first();
  EXPECT_EQ(rowText(table, 0), "A|a|1|1");
}

// Makes a file unchangeable for everybody, root included, while it lives.
class ImmutableFile {
public:
  explicit ImmutableFile(std::filesystem::path file) : file_(std::move(file)) {
    // The command gives 0 only when the flag was really set. Missing rights, a missing chattr or a
    // file system without the flag all leave done_ false.
    done_ = std::system(("chattr +i '" + file_.string() + "' 2>/dev/null").c_str()) == 0;
  }
  // The flag must come off before the test's folder is cleared, because an immutable file cannot
  // be deleted. A local object in a test body does this in time, since it is destroyed before the
  // fixture.
  ~ImmutableFile() {
    if (done_)
      std::system(("chattr -i '" + file_.string() + "'").c_str());
  }
  bool done() const { return done_; }

private:
  std::filesystem::path file_;
  bool done_ = false;
};

TEST_F(TableOpen, ReadOnlyTableFileOpensForReadingAndRefusesChanges) {
  db.createStock();
  db.addStock({"('Сахар', 'С1', 3, 2.5)"});
  // The file is locked after its row is stored and before the table opens: earlier the insert
  // would fail, later the open would still find a writable file.
  ImmutableFile immutable(db.file("NALICH.DB"));
  if (!immutable.done())
    GTEST_SKIP() << "chattr +i is not possible here";
  TTable &table = closedStockTable();
  table.open();
  EXPECT_TRUE(table.openedReadOnly());
  EXPECT_FALSE(table.canModify());
  EXPECT_EQ(failureOf([&] { table.insert(); }), "Table2: Cannot modify a read-only dataset");
  EXPECT_EQ(failureOf([&] { table.append(); }), "Table2: Cannot modify a read-only dataset");
  EXPECT_EQ(failureOf([&] { table.edit(); }), "Table2: Cannot modify a read-only dataset");
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  // Unlike the three calls above, a delete is not stopped by the data set's own message; the
  // failure comes from the engine. The table must still be in Browse with its record shown.
  EXPECT_THROW(table.deleteRecord(), EDBEngineError);
  EXPECT_EQ(table.state(), TDataSetState::Browse);
  EXPECT_EQ(rowText(table, 0), "Сахар|С1|3|2.5");
}

TEST_F(TableOpen, ReadOnlyPropertyOpensForReading) {
  db.createStock();
  TTable &table = closedStockTable();
  // The file itself can be written here, so the refusal comes from the property alone. It is set
  // before open().
  table.setReadOnly(true);
  table.open();
  EXPECT_FALSE(table.canModify());
  EXPECT_EQ(failureOf([&] { table.edit(); }), "Table2: Cannot modify a read-only dataset");
}

TEST_F(TableOpen, ATableOutlivingItsSessionClosesQuietly) {
  // The test owns this table itself so that it can choose the moment of its destruction, which
  // must come after the session has ended.
  auto table = std::make_unique<TTable>();
  db.createStock();
  table->setName("Table2");
  table->setDatabaseName("FIRMA");
  table->setTableName("NALICH.DB");
  {
#ifdef __SANITIZE_ADDRESS__
    // The handles are lost with the engine on purpose here.
    __lsan::ScopedDisabler lostWithTheEngine;
#endif
    // The inner block keeps the leak exemption to what open() allocates; a leak elsewhere in the
    // test is still reported.
    table->open();
  }
  Session().shutdown();
  // Destroying the table closes it while its engine is already gone, and that must pass without an
  // exception.
  EXPECT_NO_THROW(table.reset());
}

TEST_F(TableOpen, OperationsOnAClosedDataSetFail) {
  db.createStock();
  TTable &table = closedStockTable();
  EXPECT_EQ(failureOf([&] { table.next(); }), "Table2: Cannot perform this operation on a closed dataset");
  EXPECT_EQ(failureOf([&] { table.insert(); }), "Table2: Cannot perform this operation on a closed dataset");
  // Writing a field is refused for the missing edit mode, so the message differs from the one the
  // two calls above give.
  EXPECT_EQ(failureOf([&] { table.field(0)->setValue(std::string("x")); }),
            "Table2: Dataset not in edit or insert mode");
}

TEST_F(TableOpen, ClosingOrDestroyingAnEditingDataSetStoresNothing) {
  db.createStock();
  db.addStock({"('Сахар', 'С1', 3, 2.5)"});
  auto editing = newStockTable();
  editing->open();
  editing->edit();
  editing->field(1)->setValue(std::string("С2"));
  editing.reset();

  auto inserting = newStockTable();
  inserting->open();
  inserting->insert();
  inserting->field(0)->setValue(std::string("Мука"));
  inserting->field(1)->setValue(std::string("М1"));
  // All four fields are filled, so the row could be stored. If destruction posted it, Мука|М1|1|2
  // would appear in the file.
  inserting->field(2)->setValue(std::int64_t{1});
  inserting->field(3)->setValue(2.0);
  inserting.reset();

  auto closing = newStockTable();
  closing->open();
  closing->edit();
  closing->field(2)->setValue(std::int64_t{99});
  closing->close();
  EXPECT_EQ(closing->state(), TDataSetState::Inactive);
  // One comparison covers all three ways of leaving: a stored edit would show as С2 or 99, and a
  // stored insert as a second row.
  EXPECT_EQ(storedStock(), std::vector<std::string>{"Сахар|С1|3|2.5"});

  // The edit locks went with them.
  closing->open();
  EXPECT_NO_THROW(closing->edit());
}

} // namespace
