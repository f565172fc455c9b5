// The lookup combo box of the real main window: it follows the current
// stock record, moves the upper grid's product, and chooses by list, arrow
// keys and type-ahead.
#include "tests/ui/support/Keys.h"
#include "tests/ui/support/MainWindowFixture.h"

#include "ui/TickCount.h"

#include <cstdint>

// Drives the real main window with mouse and keys and compares three places: the combo's text, the
// current stock record and the current product of the upper grid. The fixture replaces the tick
// source with its own counter, so the type-ahead pause is tested without waiting. A test first
// calls startDefault, and those that use the keyboard then call focusCombo.
class LookupFormTest : public MainWindowFixture {
protected:
  LookupFormTest() {
    setTickCountSource([this] { return now; });
  }
  // The installed source reads a member of this fixture, so it must be taken out before the
  // fixture is gone.
  ~LookupFormTest() override { setTickCountSource(nullptr); }
  // Tests rely on this order of products: rows 0 to 3 are Молоко, Мука, Сыр and Хлеб.
  void startDefault(const std::vector<std::string> &stock) {
    start({"('Молоко', 1)", "('Мука', 2)", "('Сыр', 3)", "('Хлеб', 4)"}, stock);
  }
  TDBLookupComboBox *combo() const { return form->DBLookupComboBox1; }
  TLookupList &list() const { return combo()->dropDownList(); }
  // Reaches the combo by Tab because a click on it would open its list.
  void focusCombo() {
    click(form->DBEdit3);
    key(Qt::Key_Tab);
    ASSERT_TRUE(combo()->hasFocus());
  }
  std::string product() const { return form->Table1->fieldByName("Naim")->displayText(); }
  std::string stockName() const { return form->Table2Naim->displayText(); }
  std::int64_t now = 50000;
};

TEST_F(LookupFormTest, ANewCurrentStockRecordMovesTheUpperGridToItsProduct) {
  startDefault({"('Сыр', 'С1', 1, 1)", "('Хлеб', 'Х1', 2, 2)"});
  EXPECT_EQ(combo()->text(), "Сыр");
  EXPECT_EQ(product(), "Сыр");
  click(form->DBGrid2->viewport(), form->DBGrid2->cellRect(1, 1).center());
  EXPECT_EQ(stockName(), "Хлеб");
  EXPECT_EQ(combo()->text(), "Хлеб");
  EXPECT_EQ(product(), "Хлеб");
  // Moving in the upper grid leaves the stock record and the box alone.
  click(form->DBGrid1->viewport(), form->DBGrid1->cellRect(0, 0).center());
  EXPECT_EQ(product(), "Молоко");
  EXPECT_EQ(stockName(), "Хлеб");
  EXPECT_EQ(combo()->text(), "Хлеб");
}

TEST_F(LookupFormTest, AnUnmatchedNameShowsNothingAndTheListOpensAtTheFirstProduct) {
  startDefault({"('Нет', 'Н1', 1, 1)"});
  EXPECT_EQ(combo()->text(), "");
  // Moves the upper grid away from the first product, so that the jump back to it when the list
  // opens can be seen.
  click(form->DBGrid1->viewport(), form->DBGrid1->cellRect(3, 0).center());
  ASSERT_EQ(product(), "Хлеб");
  click(combo(), QPoint(20, 10));
  ASSERT_TRUE(combo()->listVisible());
  EXPECT_FALSE(list().highlighted());
  EXPECT_EQ(product(), "Молоко");
  EXPECT_EQ(form->Table1->currentRow(), 0);
}

TEST_F(LookupFormTest, ChoosingInTheListOfABrowsedRecordStartsEditingAndShowsAtOnce) {
  startDefault({"('Молоко', 'М1', 1, 1)"});
  click(combo(), QPoint(20, 10));
  ASSERT_TRUE(combo()->listVisible());
  // The current product is Молоко in row 0, so this is row 2, Сыр. The click below aims at the
  // middle of that row.
  const int row = form->Table1->currentRow() + 2;
  QTest::mouseClick(&list(), Qt::LeftButton, {},
                    QPoint(20, 1 + row * list().rowHeight() + list().rowHeight() / 2));
  EXPECT_FALSE(combo()->listVisible());
  EXPECT_EQ(state(), TDataSetState::Edit);
  EXPECT_EQ(stockName(), "Сыр"); // what the stock grid's row shows
  EXPECT_EQ(combo()->text(), "Сыр");
  click(form->PostButton);
  EXPECT_EQ(storedStock()[0][0], "Сыр");
}

TEST_F(LookupFormTest, QuickTypingChoosesByPrefixInAnyCaseAndAPauseStartsAgain) {
  startDefault({"('Хлеб', 'Х1', 2, 2)"});
  focusCombo();
  // "м" alone would also fit Молоко; the second letter narrows it to Мука.
  typeText(combo(), "мУ");
  EXPECT_EQ(stockName(), "Мука");
  EXPECT_EQ(state(), TDataSetState::Edit);
  // After this pause the prefix starts afresh; otherwise it would be "мус", which no product
  // begins with.
  now += 2001;
  typeText(combo(), "с");
  EXPECT_EQ(stockName(), "Сыр");
  // A shorter pause keeps the prefix, so "с" grows to "сы". A fresh "ы" would match no product.
  now += 500;
  typeText(combo(), "Ы");
  EXPECT_EQ(stockName(), "Сыр");
  EXPECT_EQ(combo()->text(), "Сыр");
  EXPECT_TRUE(errors.empty());
}

// There is no earlier row to go to, yet the key still counts as a choice: the record enters edit
// with its name unchanged.
TEST_F(LookupFormTest, UpOnTheFirstProductChoosesItAgainAndStartsEditing) {
  startDefault({"('Молоко', 'М1', 1, 1)"});
  focusCombo();
  key(Qt::Key_Up);
  EXPECT_EQ(state(), TDataSetState::Edit);
  EXPECT_EQ(stockName(), "Молоко");
  EXPECT_EQ(product(), "Молоко");
}
