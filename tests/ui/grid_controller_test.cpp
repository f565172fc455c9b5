// The grid's behaviour without its widget: a controller over a real table,
// with a plain editor and view standing in for the widget's parts.
#include "data/DataSource.h"
#include "data/Session.h"
#include "data/Table.h"
#include "tests/support/TestDatabase.h"
#include "ui/Beep.h"
#include "ui/GridController.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct PlainEditor : TGridEditorPort {
  bool shown = false;
  std::string shownText;
  void open(const std::string &text, int, TAlignment) override { shown = true, shownText = text; }
  void focus(bool) override {}
  void close() override { shown = false; }
  std::string text() const override { return shownText; }
  void replaceText(const std::string &text) override { shownText = text; }
};

struct PlainView : TGridViewPort {
  int rows = 5;
  bool deleteAnswer = true;
  int deleteQuestions = 0;
  TGridController *grid = nullptr;
  int visibleRows() const override { return rows; }
  int columnWidth(int) const override { return 80; }
  void showColumn(int) override {}
  void refresh() override {
    if (grid)
      grid->fitWindow(rows);
  }
  void repaint() override {}
  bool confirmDelete() override { return ++deleteQuestions, deleteAnswer; }
  bool takeFocus() override { return true; }
  bool hasFocusWithin() const override { return true; }
};

class GridControllerTest : public testing::Test {
protected:
  GridControllerTest() {
    setBeepHook([this] { ++beeps; });
  }
  ~GridControllerTest() override {
    grid.reset();
    table.reset();
    Session().shutdown();
    setBeepHook(nullptr);
  }

  // Products P100, P101, ... with stock numbers 0, 1, ..., in two stored columns.
  void openProducts(int count, bool readOnly = false) {
    db.createProducts();
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i)
      rows.push_back("('P" + std::to_string(100 + i) + "', " + std::to_string(i) + ")");
    db.addProducts(rows);
    table = std::make_unique<TTable>();
    table->setName("Table1");
    table->setDatabaseName("FIRMA");
    table->setTableName("NAIM.db");
    source.setDataSet(table.get());
    grid = std::make_unique<TGridController>(view, editor);
    view.grid = grid.get();
    grid->setReadOnly(readOnly);
    grid->setDataSource(&source);
    grid->addColumn("Naim", "Наименование");
    grid->addColumn("NSklad", "Номер склада");
    table->open();
  }

  void type(const std::u32string &typed, const std::string &text) {
    grid->run(TGridCommand::TypeIntoCell);
    if (grid->mayChange(typed))
      editor.shownText = text;
  }

  std::string current() const { return table->fieldByName("Naim")->displayText(); }

  TestDatabase db;
  PlainEditor editor;
  PlainView view;
  TDataSource source;
  std::unique_ptr<TTable> table;
  std::unique_ptr<TGridController> grid;
  int beeps = 0;
};

// Tab and Shift+Tab wrap to the next or prior record, but not past the ends:
// at the first record, and on an untouched new record at the end of the data.
TEST_F(GridControllerTest, TabWrapsBetweenRecordsButNotPastTheEnds) {
  openProducts(2);
  grid->run(TGridCommand::PriorCell);
  EXPECT_EQ(current(), "P100");
  EXPECT_EQ(grid->currentColumn(), 0);

  grid->run(TGridCommand::NextCell);
  grid->run(TGridCommand::NextCell);
  EXPECT_EQ(current(), "P101");
  EXPECT_EQ(grid->currentColumn(), 0);
  grid->run(TGridCommand::NextCell);
  grid->run(TGridCommand::NextCell); // past the last record: a new one
  EXPECT_EQ(table->state(), TDataSetState::Insert);
  EXPECT_EQ(grid->currentColumn(), 0);
  grid->run(TGridCommand::NextCell);
  grid->run(TGridCommand::NextCell); // the new record is untouched: no further
  EXPECT_EQ(table->state(), TDataSetState::Insert);
  EXPECT_EQ(grid->currentColumn(), 1);
  grid->run(TGridCommand::PriorCell);
  EXPECT_EQ(grid->currentColumn(), 0);
  grid->run(TGridCommand::PriorCell); // back over the untouched new record, which goes
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  EXPECT_EQ(current(), "P101");
  EXPECT_EQ(grid->currentColumn(), 1);
  EXPECT_EQ(table->recordCount(), 2);
}

TEST_F(GridControllerTest, TypingEditsTheCellAndEscapeDropsTheCellThenTheRecord) {
  openProducts(2);
  grid->run(TGridCommand::NextColumn);
  type(U"к", "к");
  EXPECT_EQ(beeps, 1); // not a digit
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  type(U"7", "7");
  EXPECT_EQ(table->state(), TDataSetState::Edit);
  grid->run(TGridCommand::Cancel); // the cell's text goes, the record stays in edit
  EXPECT_FALSE(grid->editorOpen());
  EXPECT_EQ(table->state(), TDataSetState::Edit);
  grid->run(TGridCommand::Cancel);
  EXPECT_EQ(table->state(), TDataSetState::Browse);

  type(U"9", "9");
  grid->run(TGridCommand::NextRecord); // the move writes the cell and posts
  EXPECT_EQ(current(), "P101");
  grid->run(TGridCommand::PriorRecord);
  EXPECT_EQ(table->fieldByName("NSklad")->displayText(), "9");
}

TEST_F(GridControllerTest, AReadOnlyGridNeitherEditsNorAddsNorDeletes) {
  openProducts(2, true);
  type(U"x", "x");
  EXPECT_TRUE(grid->editorOpen());
  EXPECT_EQ(editor.text(), "P100");
  grid->run(TGridCommand::Cancel);
  grid->run(TGridCommand::InsertRecord);
  grid->run(TGridCommand::DeleteRecord);
  grid->run(TGridCommand::LastRecord);
  grid->run(TGridCommand::NextRecord);
  EXPECT_EQ(view.deleteQuestions, 0);
  EXPECT_EQ(table->state(), TDataSetState::Browse);
  EXPECT_EQ(table->recordCount(), 2);
  EXPECT_EQ(current(), "P101");
}

TEST_F(GridControllerTest, DeleteAsksAndAnAnswerOfCancelKeepsTheRecord) {
  openProducts(3);
  grid->run(TGridCommand::NextRecord);
  view.deleteAnswer = false;
  grid->run(TGridCommand::DeleteRecord);
  EXPECT_EQ(table->recordCount(), 3);
  view.deleteAnswer = true;
  grid->run(TGridCommand::DeleteRecord);
  EXPECT_EQ(view.deleteQuestions, 2);
  EXPECT_EQ(table->recordCount(), 2);
  EXPECT_EQ(current(), "P102");
}

} // namespace
