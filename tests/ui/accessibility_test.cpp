// The real main window as assistive technology sees it through the toolkit's
// accessibility: names and roles, the grids as tables, the lookup combo box
// and its list, and the events that let a screen reader follow the user.
#include "tests/ui/support/MainWindowFixture.h"

#include "ui/accessibility/Accessibility.h"

#include <QAccessible>
#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

namespace {
// An event as the screen reader got it: its kind and the name of what it is about.
struct Heard {
  QAccessible::Event type;
  QAccessible::Role role;
  QString name;
  // Stay -1 for anything that is not a table cell.
  int row = -1, column = -1;
};

// listen is a free function, so it reaches the running fixture's vector through this pointer;
// while it is null, events are dropped.
std::vector<Heard> *heard = nullptr;

void listen(QAccessibleEvent &event) {
  if (!heard)
    return;
  QAccessibleInterface *iface = event.accessibleInterface();
  if (!iface)
    return;
  // Role and name are read while the event is being delivered, so they show what a screen reader
  // would get at that moment, not what the object says later in the test.
  Heard h{event.type(), iface->role(), iface->text(QAccessible::Name)};
  if (QAccessibleTableCellInterface *cell = iface->tableCellInterface()) {
    h.row = cell->rowIndex();
    h.column = cell->columnIndex();
  }
  heard->push_back(h);
}
} // namespace

class AccessibilityTest : public MainWindowFixture {
protected:
  AccessibilityTest() {
    heard = &events;
    setAccessibilityEventHook(listen);
  }
  ~AccessibilityTest() override {
    // The form goes first, while the vector and the hook are still there, so events sent as its
    // controls are destroyed have somewhere to go. The hook is taken off before the pointer is
    // cleared.
    form.reset();
    setAccessibilityEventHook(nullptr);
    heard = nullptr;
  }

  void startDefault() {
    start({"('Арбуз', 1)", "('Банан', 2)", "('Вишня', 3)"},
          {"('Арбуз', 'А1', 1, 10)", "('Банан', 'Б1', 2, 20)", "('Вишня', 'В1', 3, 30)"});
  }
  static QAccessibleInterface *of(QObject *object) { return QAccessible::queryAccessibleInterface(object); }
  static QString name(QAccessibleInterface *iface) {
    return iface ? iface->text(QAccessible::Name) : "(none)";
  }
  static QString textOf(QAccessibleInterface *iface) {
    QAccessibleTextInterface *text = iface->textInterface();
    return text->text(0, text->characterCount());
  }
  static QAccessibleTableInterface *table(TDBGrid *grid) { return of(grid)->tableInterface(); }
  // The names of a table row's cells.
  static std::vector<QString> rowNames(TDBGrid *grid, int row) {
    std::vector<QString> names;
    for (int c = 0; c < table(grid)->columnCount(); ++c)
      names.push_back(name(table(grid)->cellAt(row, c)));
    return names;
  }
  // What the event loop has to tell once the current event is handled.
  void settle() {
    events.clear();
    QCoreApplication::sendPostedEvents();
  }
  std::vector<Heard> heardOf(QAccessible::Event type) const {
    std::vector<Heard> found;
    for (const Heard &h : events)
      if (h.type == type)
        found.push_back(h);
    return found;
  }
  void focusStockGrid() {
    form->DBGrid2->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(form->DBGrid2->hasFocus());
  }

  std::vector<Heard> events;
};

TEST_F(AccessibilityTest, EveryControlHasItsRoleAndTheNameAUserReadsBesideIt) {
  startDefault();
  struct Case {
    QWidget *control;
    QAccessible::Role role;
    const char *name;
  };
  const Case cases[] = {
      {form.get(), QAccessible::Window, "Form1"}, // a frame, whose title a reader reads
      {form->DBGrid1, QAccessible::Table, "Наименование товара"},
      {form->DBGrid2, QAccessible::Table, "Наличие товара"},
      {form->DBLookupComboBox1, QAccessible::ComboBox, "Наименование"},
      {form->DBEdit1, QAccessible::EditableText, "Модель"},
      {form->DBEdit2, QAccessible::EditableText, "Количество"},
      {form->DBEdit3, QAccessible::EditableText, "Цена"},
  };
  for (const Case &c : cases) {
    QAccessibleInterface *iface = of(c.control);
    ASSERT_NE(iface, nullptr) << c.name;
    EXPECT_EQ(iface->role(), c.role) << c.name;
    EXPECT_EQ(name(iface), QString::fromUtf8(c.name));
  }
  // The desktop's name of the combo box role says it takes typing: the box says it does not.
  EXPECT_EQ(of(form->DBLookupComboBox1)->text(QAccessible::Description), "только выбор из списка");
  // The grids' captions are their labels, also as the table's caption and relation.
  EXPECT_EQ(table(form->DBGrid2)->caption()->object(), form->Label2);
  const auto labels = of(form->DBGrid1)->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.front().first->object(), form->Label1);
}

TEST_F(AccessibilityTest, TheStockGridReadsAsATableOfItsRecords) {
  startDefault();
  QAccessibleTableInterface *stock = table(form->DBGrid2);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->rowCount(), 3);
  ASSERT_EQ(stock->columnCount(), 4);
  const char *titles[] = {"Наименование", "Модель", "Количество", "Цена"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(stock->columnDescription(c), QString::fromUtf8(titles[c]));
    QAccessibleInterface *cell = stock->cellAt(0, c);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    const auto headers = cell->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers.front()->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(name(headers.front()), QString::fromUtf8(titles[c]));
  }
  // The expected price comes from the field's own display text, so the test does not depend on how
  // currency is formatted.
  const QString price = QString::fromStdString(form->Table2Zena->displayText());
  EXPECT_EQ(rowNames(form->DBGrid2, 0), (std::vector<QString>{"Арбуз", "А1", "1", price}));
  EXPECT_EQ(rowNames(form->DBGrid2, 2)[1], "В1");
  EXPECT_EQ(stock->rowDescription(0), "Текущая запись");
  EXPECT_EQ(stock->rowDescription(1), "");
  // Outside the table a cell is there but invalid, for the bridge uses what it gets untested.
  for (auto [row, column] : {std::pair{3, 0}, {-1, 0}, {0, 4}, {0, -1}}) {
    ASSERT_NE(stock->cellAt(row, column), nullptr) << row << "," << column;
    EXPECT_FALSE(stock->cellAt(row, column)->isValid()) << row << "," << column;
    EXPECT_EQ(name(stock->cellAt(row, column)), "");
  }

  // The children are the titles, then the cells row by row, each found again by its index.
  QAccessibleInterface *grid = of(form->DBGrid2);
  // Four titles and three records of four cells make 16 children.
  EXPECT_EQ(grid->childCount(), 4 * (1 + 3));
  for (int i = 0; i < grid->childCount(); ++i)
    EXPECT_EQ(grid->indexOfChild(grid->child(i)), i);
  // Four titles, two whole rows of four cells and one more column give index 13, the cell with В1.
  EXPECT_EQ(grid->child(4 + 4 * 2 + 1), stock->cellAt(2, 1));

  // The current cell is the selected one, and focused only with the grid.
  QAccessibleInterface *current = stock->cellAt(0, 0);
  EXPECT_TRUE(current->state().selected);
  // Selected but not focused, since the focus has not been put in the stock grid yet; the same
  // interface is asked again after focusStockGrid.
  EXPECT_FALSE(current->state().focused);
  focusStockGrid();
  EXPECT_TRUE(current->state().focused);
  EXPECT_EQ(grid->focusChild(), current);
  EXPECT_FALSE(stock->cellAt(1, 0)->state().selected);
  EXPECT_TRUE(current->state().readOnly); // the stock grid is read-only
  EXPECT_FALSE(table(form->DBGrid1)->cellAt(0, 0)->state().readOnly);
}

// A table larger than the grid: rows count all records, numbered from the
// table's first, and the cells of records outside the window are there but empty.
TEST_F(AccessibilityTest, RowsAreTheTablesRecordsWithTheWindowAtItsPlace) {
  std::vector<std::string> stock;
  // The models run from М100 to М139, so a cell's text tells which record it came from: row 39
  // must read М139.
  for (int i = 0; i < 40; ++i)
    stock.push_back("('Арбуз', 'М" + std::to_string(100 + i) + "', 1, 1)");
  start({"('Арбуз', 1)"}, stock);
  QAccessibleTableInterface *rows = table(form->DBGrid2);
  EXPECT_EQ(rows->rowCount(), 40);
  EXPECT_EQ(name(rows->cellAt(0, 1)), "М100");
  QAccessibleInterface *beyond = rows->cellAt(39, 1);
  ASSERT_NE(beyond, nullptr);
  EXPECT_EQ(name(beyond), "");
  EXPECT_TRUE(beyond->state().invisible);
  // Only cells inside the window have a place among the grid's children, so this one has no index
  // although cellAt gives an interface for it.
  EXPECT_EQ(of(form->DBGrid2)->indexOfChild(beyond), -1);

  focusStockGrid();
  key(Qt::Key_End, Qt::ControlModifier);
  settle();
  EXPECT_EQ(rows->rowCount(), 40);
  EXPECT_EQ(name(rows->cellAt(39, 1)), "М139");
  EXPECT_EQ(rows->selectedRows(), QList<int>{39});
  const auto focus = heardOf(QAccessible::Focus);
  // Taking the focus and the jump to the last record both come before settle, yet a single focus
  // event is left, for the cell where the move ended.
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].row, 39);
  // The jump keeps the first column, so the name heard is the product's and not the model's.
  EXPECT_EQ(focus[0].name, "Арбуз");
  EXPECT_EQ(name(rows->cellAt(0, 1)), ""); // left the window
}

// A screen reader handles a focus event after it has gone out, and then asks about the cell it
// left: a cell focused lately stays valid (empty, no child of the table) after its record has
// left the window, and goes once newer cells have been focused.
TEST_F(AccessibilityTest, ACellLeftByAJumpOutlivesItsPlaceForAWhile) {
  std::vector<std::string> stock;
  for (int i = 0; i < 40; ++i)
    stock.push_back("('Арбуз', 'М" + std::to_string(100 + i) + "', 1, 1)");
  start({"('Арбуз', 1)"}, stock);
  focusStockGrid();
  settle();
  QAccessibleInterface *left = table(form->DBGrid2)->cellAt(0, 0);
  const QAccessible::Id leftId = QAccessible::uniqueId(left);
  key(Qt::Key_End, Qt::ControlModifier);
  settle();
  ASSERT_EQ(heardOf(QAccessible::Focus).size(), 1u);
  EXPECT_EQ(heardOf(QAccessible::Focus)[0].row, 39);
  ASSERT_EQ(QAccessible::accessibleInterface(leftId), left);
  EXPECT_TRUE(left->isValid());
  EXPECT_EQ(name(left), "");
  EXPECT_EQ(left->parent(), of(form->DBGrid2));
  EXPECT_EQ(of(form->DBGrid2)->indexOfChild(left), -1);
  EXPECT_NE(table(form->DBGrid2)->cellAt(0, 0), left) << "the place has a cell of its own";
  for (Qt::Key jump : {Qt::Key_Home, Qt::Key_End, Qt::Key_Home, Qt::Key_End})
    key(jump, Qt::ControlModifier), settle();
  EXPECT_EQ(QAccessible::accessibleInterface(leftId), nullptr);
}

// Another record at the place of the cell last focused (here the renamed record posted to its
// place in the order, and the move on from it) is heard as a new cell's focus, which a reader
// reads; a changed name of the cell it is on it takes for no news.
TEST_F(AccessibilityTest, AnotherRecordAtTheSamePlaceIsHeardAsANewCell) {
  startDefault();
  QTest::keyClick(form->DBGrid1, Qt::Key_Down); // Банан
  settle();
  const QAccessible::Id before = QAccessible::uniqueId(table(form->DBGrid1)->cellAt(1, 0));
  QTest::keyClicks(QApplication::focusWidget(), "A");
  settle();
  key(Qt::Key_Down); // posts "A" before Арбуз and moves on to Арбуз, at the same row
  settle();
  ASSERT_TRUE(errors.empty()) << errors.front();
  const auto focus = heardOf(QAccessible::Focus);
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].row, 1);
  EXPECT_EQ(focus[0].name, "Арбуз");
  EXPECT_NE(QAccessible::uniqueId(table(form->DBGrid1)->cellAt(1, 0)), before);
}

// While a record is being inserted the rows are the records and the new one, numbered from the
// table's first, whatever part of the table the grid shows.
TEST_F(AccessibilityTest, WhileInsertingTheRowsCountTheNewRecordAtItsPlace) {
  std::vector<std::string> products;
  for (int i = 0; i < 20; ++i)
    products.push_back("('Товар " + std::to_string(10 + i) + "', 1)");
  start(products, {"('Товар 10', 'М', 1, 1)"});
  QAccessibleTableInterface *rows = table(form->DBGrid1);
  for (int i = 0; i < 12; ++i)
    key(Qt::Key_Down);
  key(Qt::Key_Insert);
  ASSERT_EQ(form->Table1->state(), TDataSetState::Insert);
  EXPECT_EQ(rows->rowCount(), 21);
  EXPECT_EQ(rows->selectedRows(), QList<int>{12});
  EXPECT_EQ(name(rows->cellAt(11, 0)), "Товар 21");
  key(Qt::Key_Escape);
  key(Qt::Key_End, Qt::ControlModifier);
  key(Qt::Key_Down); // appends
  ASSERT_EQ(form->Table1->state(), TDataSetState::Insert);
  EXPECT_EQ(rows->rowCount(), 21);
  EXPECT_EQ(rows->selectedRows(), QList<int>{20});
  EXPECT_EQ(name(rows->cellAt(19, 0)), "Товар 29");
}

// A reader that hears of a press takes the control focused under the pointer for its focus
// without a word and the control's focus event for no news: a control a click focuses reads
// unfocused until a key reaches it, so that its focus event is read as Tab's.
TEST_F(AccessibilityTest, AControlAClickFocusesReadsFocusedOnceAKeyFollows) {
  startDefault();
  struct Case {
    QWidget *control;
    QPoint at;
    Qt::Key key;
    std::function<QAccessibleInterface *()> read;
  };
  const Case cases[] = {
      {form->DBEdit1, {5, 5}, Qt::Key_End, [this] { return of(form->DBEdit1); }},
      {form->DBLookupComboBox1, {5, 5}, Qt::Key_Escape, [this] { return of(form->DBLookupComboBox1); }},
      {form->DBGrid2->viewport(), form->DBGrid2->cellRect(1, 1).center(), Qt::Key_Right,
       [this] { return table(form->DBGrid2)->selectedCells().value(0); }},
  };
  for (const Case &c : cases) {
    click(c.control, c.at);
    ASSERT_TRUE(c.control->hasFocus() || c.control->parentWidget()->hasFocus());
    EXPECT_FALSE(c.read()->state().focused) << name(c.read()).toStdString();
    key(c.key);
    EXPECT_TRUE(c.read()->state().focused) << name(c.read()).toStdString();
  }
}

TEST_F(AccessibilityTest, AMoveInTheStockGridIsHeardAsTheNewCellsFocusAndTheBoxsNewValue) {
  startDefault();
  focusStockGrid();
  // Takes the events of gaining the focus out of the way, so that the count after the Right key is
  // that key's alone.
  settle();
  QTest::keyClick(form->DBGrid2, Qt::Key_Right);
  settle();
  ASSERT_EQ(heardOf(QAccessible::Focus).size(), 1u);
  EXPECT_EQ(heardOf(QAccessible::Focus)[0].name, "А1");

  // Cleared by hand and not by settle after the key, because the box's ValueChanged comes during
  // the key press and settle would drop it. The cell's focus event comes with the posted events,
  // so it is looked for only after they are sent.
  events.clear();
  QTest::keyClick(form->DBGrid2, Qt::Key_Down);
  const auto values = heardOf(QAccessible::ValueChanged);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].role, QAccessible::ComboBox);
  EXPECT_EQ(name(of(form->DBLookupComboBox1)), "Наименование");
  EXPECT_EQ(textOf(of(form->DBLookupComboBox1)), "Банан");
  QCoreApplication::sendPostedEvents();
  const auto focus = heardOf(QAccessible::Focus);
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].role, QAccessible::Cell);
  EXPECT_EQ(focus[0].name, "Б1");
  EXPECT_EQ(focus[0].row, 1);
  // Down keeps the column that Right had reached, so the model is read and not the product.
  EXPECT_EQ(focus[0].column, 1);

  // Taking the focus again names the current cell, though it has not moved.
  form->DBEdit1->setFocus(Qt::TabFocusReason);
  focusStockGrid();
  settle();
  ASSERT_EQ(heardOf(QAccessible::Focus).size(), 1u);
  EXPECT_EQ(heardOf(QAccessible::Focus)[0].name, "Б1");
}

TEST_F(AccessibilityTest, APostIsHeardAsTheCurrentCellsNewTextAndTheRecordsState) {
  startDefault();
  QAccessibleTableInterface *stock = table(form->DBGrid2);
  // The record's state, announced when it changes and only then.
  const auto announced = [this] {
    std::vector<QString> messages;
    for (const Heard &h : heardOf(QAccessible::ObjectShow))
      if (h.role == QAccessible::Notification)
        messages.push_back(h.name);
    return messages;
  };
  QTest::mouseClick(form->EditButton, Qt::LeftButton);
  settle();
  EXPECT_EQ(stock->rowDescription(0), "Запись изменяется");
  EXPECT_EQ(announced(), std::vector<QString>{"Запись изменяется"});
  form->Table2Naim->setText("Банан");
  QTest::mouseClick(form->PostButton, Qt::LeftButton);
  settle();
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(stock->rowDescription(stock->selectedRows().front()), "Текущая запись");
  EXPECT_EQ(announced(), std::vector<QString>{"Текущая запись"});
  bool told = false;
  for (const Heard &h : events)
    told = told ||
           ((h.type == QAccessible::NameChanged || h.type == QAccessible::Selection) && h.name == "Банан");
  EXPECT_TRUE(told);

  focusStockGrid();
  QTest::keyClick(form->DBGrid2, Qt::Key_Down);
  settle();
  EXPECT_EQ(announced(), std::vector<QString>{}) << "a plain move";
}

TEST_F(AccessibilityTest, TheOpenEditorIsTheCellsEditableTextAndKeepsTheFieldsRules) {
  startDefault();
  QTest::keyClick(form->DBGrid1, Qt::Key_Right); // the warehouse number
  QTest::keyClick(form->DBGrid1, Qt::Key_F2);
  ASSERT_TRUE(form->DBGrid1->editorOpen());
  settle();
  QAccessibleInterface *cell = table(form->DBGrid1)->cellAt(0, 1);
  ASSERT_NE(cell->editableTextInterface(), nullptr);
  EXPECT_EQ(textOf(cell), "1");
  EXPECT_EQ(cell->textInterface()->cursorPosition(), 1); // the editor's caret
  EXPECT_EQ(heardOf(QAccessible::StateChanged).size(), 1u);

  cell->editableTextInterface()->insertText(1, "x"); // no digit: refused
  EXPECT_EQ(form->DBGrid1->editor()->text(), "1");
  EXPECT_EQ(form->Table1->state(), TDataSetState::Browse);
  cell->editableTextInterface()->insertText(1, "7");
  EXPECT_EQ(name(cell), "17");
  EXPECT_EQ(form->Table1->state(), TDataSetState::Edit);

  QTest::keyClick(form->DBGrid1->editor(), Qt::Key_Return);
  EXPECT_FALSE(form->DBGrid1->editorOpen());
  EXPECT_EQ(cell->editableTextInterface(), nullptr);
  EXPECT_EQ(textOf(cell), "17");

  // The stock grid's editor opens, as a second click opens it, and reads read-only.
  const QPoint first = form->DBGrid2->cellRect(0, 1).center();
  click(form->DBGrid2->viewport(), first);
  click(form->DBGrid2->viewport(), first);
  ASSERT_TRUE(form->DBGrid2->editorOpen());
  EXPECT_TRUE(of(form->DBGrid2->editor())->state().readOnly);
  EXPECT_FALSE(of(form->DBGrid2->editor())->state().editable);
}

TEST_F(AccessibilityTest, TheBoxsListIsItsChildWithTheShownRowsAndTheHighlightedOneSelected) {
  startDefault();
  QAccessibleInterface *box = of(form->DBLookupComboBox1);
  ASSERT_EQ(box->childCount(), 2);
  EXPECT_EQ(box->child(1)->role(), QAccessible::ListItem);
  EXPECT_EQ(name(box->child(1)), "Арбуз");
  QAccessibleInterface *list = box->child(0);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->parent(), box);
  EXPECT_EQ(box->indexOfChild(list), 0);
  EXPECT_TRUE(box->state().collapsed);

  form->DBLookupComboBox1->setFocus(Qt::TabFocusReason);
  settle();
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(form->DBLookupComboBox1->listVisible());
  EXPECT_TRUE(box->state().expanded);
  EXPECT_EQ(heardOf(QAccessible::StateChanged).size(), 1u);
  ASSERT_EQ(list->childCount(), 3);
  const char *products[] = {"Арбуз", "Банан", "Вишня"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->child(i)->role(), QAccessible::ListItem);
    EXPECT_EQ(name(list->child(i)), QString::fromUtf8(products[i]));
    EXPECT_EQ(list->indexOfChild(list->child(i)), i);
    EXPECT_EQ(list->child(i)->state().selected, i == 0) << i;
  }

  events.clear();
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down);
  EXPECT_TRUE(list->child(1)->state().selected);
  EXPECT_FALSE(list->child(0)->state().selected);
  const auto focus = heardOf(QAccessible::Focus);
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].role, QAccessible::ListItem);
  EXPECT_EQ(focus[0].name, "Банан");

  events.clear();
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Return);
  EXPECT_TRUE(box->state().collapsed);
  EXPECT_EQ(textOf(box), "Банан");
  EXPECT_EQ(heardOf(QAccessible::ValueChanged).size(), 1u);
  ASSERT_FALSE(heardOf(QAccessible::Focus).empty());
  EXPECT_EQ(heardOf(QAccessible::Focus).back().role, QAccessible::ComboBox);
}

// A product table longer than the list: an item for every product, at its place in the table,
// the seven shown named and visible, the shown product's selected.
TEST_F(AccessibilityTest, ALongListHasAnItemForEveryProductWithTheShownProductSelected) {
  std::vector<std::string> products;
  for (int i = 0; i < 20; ++i)
    products.push_back("('Товар " + std::to_string(10 + i) + "', 1)");
  start(products, {"('Товар 25', 'М', 1, 1)"});
  form->DBLookupComboBox1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(form->DBLookupComboBox1->listVisible());
  QAccessibleInterface *list = of(form->DBLookupComboBox1)->child(0);
  ASSERT_EQ(list->childCount(), 20);
  std::vector<QString> selected, shown;
  for (int i = 0; i < 20; ++i) {
    QAccessibleInterface *item = list->child(i);
    EXPECT_EQ(list->indexOfChild(item), i);
    if (item->state().selected)
      selected.push_back(name(item));
    if (!item->state().invisible) {
      shown.push_back(name(item));
      EXPECT_EQ(name(item), QString("Товар %1").arg(10 + i));
    }
  }
  EXPECT_EQ(selected, std::vector<QString>{"Товар 25"});
  EXPECT_EQ(shown.size(), 7u);
  EXPECT_EQ(list->indexOfChild(list->focusChild()), 15);
  EXPECT_EQ(name(list->focusChild()), "Товар 25");
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_PageDown);
  EXPECT_EQ(name(list->focusChild()),
            QString::fromStdString(form->Table1->fieldByName("Naim")->displayText()));
}

// Down in the closed box is heard once the event loop is free: as the focus on the box's
// choice, a new one for each product, so that a reader reads each; the list's closing after a
// choice is heard as the box with the product, and the choice no more.
TEST_F(AccessibilityTest, AProductChosenInTheClosedBoxIsHeardAsTheFocusOnANewChoice) {
  startDefault();
  QAccessibleInterface *box = of(form->DBLookupComboBox1);
  form->DBLookupComboBox1->setFocus(Qt::TabFocusReason);
  settle();
  std::vector<QAccessible::Id> choices;
  for (const char *product : {"Банан", "Вишня"}) {
    events.clear();
    QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down);
    EXPECT_TRUE(heardOf(QAccessible::Focus).empty()) << "before the event loop";
    QCoreApplication::sendPostedEvents();
    const auto focus = heardOf(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1u) << product;
    EXPECT_EQ(focus[0].role, QAccessible::ListItem);
    EXPECT_EQ(focus[0].name, QString::fromUtf8(product));
    EXPECT_EQ(box->indexOfChild(box->child(1)), 1);
    EXPECT_TRUE(box->child(1)->state().focused);
    choices.push_back(QAccessible::uniqueId(box->child(1)));
  }
  EXPECT_NE(choices[0], choices[1]);

  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Up);
  settle();
  QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Return);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(textOf(box), "Банан");
  const auto focus = heardOf(QAccessible::Focus);
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].role, QAccessible::ComboBox);
}
