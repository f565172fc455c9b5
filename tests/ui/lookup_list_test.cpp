// The lookup combo box's drop-down list: opening, its size and place, the
// keys and the mouse in it, and how it closes.
#include "tests/ui/DBEditHost.h"

#include <QScreen>

namespace {
// Already in name order, so a step down goes to the next literal. Молоко and Мука share their
// first letter, so only a prefix of two letters reaches Мука.
const std::vector<std::string> kProducts = {"('Молоко', 1)", "('Мука', 2)", "('Сыр', 3)", "('Хлеб', 4)"};

// The number in the name is the second column plus 100: row 10 is 'Товар110' with 10. Three digits
// throughout keep the name order the same as the numeric order.
std::vector<std::string> manyProducts(int count) {
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back("('Товар" + std::to_string(100 + i) + "', " + std::to_string(i) + ")");
  return rows;
}
} // namespace

class LookupListTest : public DBEditHost {
protected:
  TLookupList &list() { return combo->dropDownList(); }
  // Row 0 starts at y = 1, below the top line of the frame; the list is two pixels higher than its
  // rows for that reason.
  QPoint rowCenter(int shownRow) {
    return QPoint(20, 1 + shownRow * list().rowHeight() + list().rowHeight() / 2);
  }
  // A whole click, press and release: the release over the box leaves the list open.
  void pressCombo() { QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(20, 10)); }
};

TEST_F(LookupListTest, OpensBelowTheBoxAsWideAsItWithAtMostSevenRows) {
  struct Case {
    int products, rows;
  };
  // An empty product table still gets a list of seven rows, while one to seven products would get
  // a row each, as the case of three shows.
  for (const Case c : {Case{3, 3}, Case{0, 7}, Case{12, 7}}) {
    SCOPED_TRACE(c.products);
    // Nothing is open on the first pass. Later passes drop both tables so that open() can start
    // again with another number of products.
    if (table1) {
      window.reset();
      table2.reset();
      table1.reset();
      db.exec("NAIM.db", "DROP TABLE NAIM");
      db.exec("NALICH.DB", "DROP TABLE NALICH");
    }
    open(manyProducts(c.products), {"('Товар101', 'Т', 1, 1)"});
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(combo->listVisible());
    EXPECT_EQ(list().rowCount(), c.rows);
    EXPECT_EQ(list().height(), c.rows * list().rowHeight() + 2);
    EXPECT_EQ(list().width(), combo->width());
    EXPECT_EQ(list().geometry().topLeft(), combo->mapToGlobal(QPoint(0, combo->height())));
    // The list is shown without being activated, so the keys keep going to the box. That is why
    // the tests here send them to combo and not to the list.
    EXPECT_TRUE(combo->hasFocus());
    EXPECT_FALSE(list().isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), combo);
    // The stock record names Товар101. Three products run from Товар100 to Товар102 and include
    // it; an empty table does not, so nothing is highlighted.
    EXPECT_EQ(list().highlighted(), c.products > 1);
  }
}

TEST_F(LookupListTest, OpensAboveTheBoxWhenBelowIsNoRoom) {
  open(kProducts, {"('Сыр', 'С1', 1, 1)"});
  const QRect screen = combo->screen()->availableGeometry();
  // Leaves only a few pixels of the screen below the box, too few for four rows.
  window->move(window->x(), screen.bottom() - combo->geometry().bottom() - 5);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Up, Qt::AltModifier);
  ASSERT_TRUE(combo->listVisible());
  // QRect::bottom() is the last pixel inside the rectangle, so one more is the first line below
  // the list, where the box must begin.
  EXPECT_EQ(list().geometry().bottom() + 1, combo->mapToGlobal(QPoint(0, 0)).y());
}

TEST_F(LookupListTest, EnterWithNothingHighlightedWritesTheUnchangedKeyBack) {
  // Нет is not among the products, so the look-up finds no row to highlight.
  open(kProducts, {"('Нет', 'Н1', 1, 1)"});
  pressCombo();
  ASSERT_TRUE(combo->listVisible());
  ASSERT_FALSE(list().highlighted());
  QTest::keyClick(combo, Qt::Key_Return);
  EXPECT_FALSE(combo->listVisible());
  // Enter starts an edit even though the value it writes is the one already there.
  EXPECT_EQ(table2->state(), TDataSetState::Edit);
  EXPECT_EQ(stockValue("Naim"), "Нет");
  EXPECT_EQ(combo->text(), "");
}

TEST_F(LookupListTest, KeysMoveTheHighlightAndTheProductsAndEnterChooses) {
  open(manyProducts(20), {"('Товар110', 'Т', 1, 1)"});
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(combo->listVisible());
  struct Step {
    Qt::Key key;
    const char *product;
  };
  // Left and Right act as Up and Down. A page is one less than the seven rows shown: 110 + 6 =
  // 116, and back to 110.
  const Step steps[] = {{Qt::Key_Down, "Товар111"},     {Qt::Key_Right, "Товар112"},
                        {Qt::Key_Up, "Товар111"},       {Qt::Key_Left, "Товар110"},
                        {Qt::Key_PageDown, "Товар116"}, {Qt::Key_PageUp, "Товар110"},
                        {Qt::Key_End, "Товар119"},      {Qt::Key_Home, "Товар100"}};
  for (const Step &s : steps) {
    QTest::keyClick(combo, s.key);
    EXPECT_EQ(product(), s.product) << s.product;
    EXPECT_EQ(stockValue("Naim"), "Товар110"); // nothing chosen yet
  }
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
  // The product table holds seven records in its window while the list is open and goes back to
  // one when it closes.
  EXPECT_EQ(table1->windowCount(), 7);
  // Home left the highlight on Товар100, so this step and Enter must write Товар101.
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::keyClick(combo, Qt::Key_Return);
  EXPECT_FALSE(combo->listVisible());
  EXPECT_EQ(stockValue("Naim"), "Товар101");
  EXPECT_EQ(table1->windowCount(), 1);
}

TEST_F(LookupListTest, AltArrowsChooseAndEscClosesWithoutChoosing) {
  open(kProducts, {"('Молоко', 'М1', 1, 1)"});
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::keyClick(combo, Qt::Key_Escape);
  EXPECT_FALSE(combo->listVisible());
  EXPECT_EQ(stockValue("Naim"), "Молоко");
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
  EXPECT_EQ(product(), "Мука"); // the products stay where the list moved them

  QTest::keyClick(combo, Qt::Key_Up, Qt::AltModifier);
  ASSERT_TRUE(combo->listVisible());
  // Opening went back to the stock record's Молоко, not to the Мука left by Esc: one step down
  // from Мука would have chosen Сыр below.
  QTest::keyClick(combo, Qt::Key_Down);
  QTest::keyClick(combo, Qt::Key_Up, Qt::AltModifier);
  EXPECT_FALSE(combo->listVisible());
  EXPECT_EQ(stockValue("Naim"), "Мука");
}

TEST_F(LookupListTest, TypingInTheOpenListHighlightsOnlyWithItsOwnPrefix) {
  open(kProducts, {"('Молоко', 'М1', 1, 1)"});
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
  typeText(combo, "х");
  EXPECT_EQ(product(), "Хлеб");
  EXPECT_TRUE(list().highlighted());
  EXPECT_EQ(stockValue("Naim"), "Молоко");
  QTest::keyClick(combo, Qt::Key_Backspace);
  // Had Backspace left the "х", the prefix would be "хМУ", which no product starts with, and the
  // products would stay at Хлеб. Case is ignored.
  typeText(combo, "МУ");
  EXPECT_EQ(product(), "Мука");
  QTest::keyClick(combo, Qt::Key_Home); // a move clears the prefix as well
  typeText(combo, "с");
  EXPECT_EQ(product(), "Сыр");
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
}

TEST_F(LookupListTest, APressOnTheBoxOrElsewhereOrLosingTheFocusClosesWithoutChoosing) {
  open(kProducts, {"('Молоко', 'М1', 1, 1)"});
  pressCombo();
  ASSERT_TRUE(combo->listVisible());
  pressCombo();
  EXPECT_FALSE(combo->listVisible());

  pressCombo();
  // Moves the highlight off the stored product, so that a close that chose something would show in
  // the stock value.
  QTest::keyClick(combo, Qt::Key_Down);
  clickOn(edit1);
  EXPECT_FALSE(combo->listVisible());
  EXPECT_TRUE(edit1->hasFocus());

  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
  // Moves the focus without any mouse press, so the loss of focus alone has to close the list.
  other->setFocus();
  EXPECT_FALSE(combo->listVisible());
  EXPECT_EQ(stockValue("Naim"), "Молоко");
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
}

TEST_F(LookupListTest, PressingTheBoxAndDraggingIntoTheListChoosesWhereReleased) {
  open(kProducts, {"('Молоко', 'М1', 1, 1)"});
  QTest::mousePress(combo, Qt::LeftButton, {}, QPoint(20, 10));
  ASSERT_TRUE(combo->listVisible());
  // The button went down on the box, so the box goes on getting the mouse events, and the point in
  // the list is converted to its coordinates. Three rows below Молоко is Хлеб.
  const QPoint overRow = combo->mapFromGlobal(list().mapToGlobal(rowCenter(table1->currentRow() + 3)));
  QTest::mouseMove(combo, overRow);
  EXPECT_EQ(product(), "Хлеб");
  QTest::mouseRelease(combo, Qt::LeftButton, {}, overRow);
  EXPECT_FALSE(combo->listVisible());
  EXPECT_EQ(stockValue("Naim"), "Хлеб");
}

TEST_F(LookupListTest, DraggingAboveOrBelowTheListScrollsItFasterTheFartherAway) {
  // Starting in the middle of thirty products leaves records to scroll to in both directions.
  open(manyProducts(30), {"('Товар115', 'Т', 1, 1)"});
  pressCombo();
  ASSERT_TRUE(combo->listVisible());
  QTest::mousePress(&list(), Qt::LeftButton, {}, rowCenter(0));
  const std::string top = product();
  QTest::mouseMove(&list(), QPoint(20, -3));
  ASSERT_TRUE(list().autoScrollTimer().isActive());
  const int near = list().autoScrollTimer().interval();
  QTest::mouseMove(&list(), QPoint(20, -8 * list().rowHeight()));
  EXPECT_LT(list().autoScrollTimer().interval(), near);
  // Called directly, so the test does not wait for the timer; each call moves one record.
  list().autoScroll();
  list().autoScroll();
  // Cuts the name's prefix off by its length in bytes. With Товар112 on top, two steps back give
  // 112 - 100 - 2 = 10.
  EXPECT_EQ(table1->fieldByName("NSklad")->displayText(),
            std::to_string(std::stoi(top.substr(std::string("Товар").size())) - 100 - 2));
  // Back inside, the timer stops and the row under the pointer is highlighted.
  QTest::mouseMove(&list(), rowCenter(1));
  EXPECT_FALSE(list().autoScrollTimer().isActive());
  // Below the list it scrolls forward.
  QTest::mouseMove(&list(), QPoint(20, list().height() + 40));
  ASSERT_TRUE(list().autoScrollTimer().isActive());
  const int before = std::stoi(table1->fieldByName("NSklad")->displayText());
  list().autoScroll();
  EXPECT_EQ(std::stoi(table1->fieldByName("NSklad")->displayText()), before + 1);
  // Released outside, the list closes without choosing.
  QTest::mouseRelease(&list(), Qt::LeftButton, {}, QPoint(20, list().height() + 40));
  EXPECT_FALSE(combo->listVisible());
  EXPECT_FALSE(list().autoScrollTimer().isActive());
  EXPECT_EQ(stockValue("Naim"), "Товар115");
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
}

TEST_F(LookupListTest, APressThatCannotTakeTheFocusOpensNothing) {
  open(kProducts, {"('Молоко', 'М1', 1, 1)"});
  tabInto(edit2);
  // The field refuses this text when edit2 is left, so the focus cannot move. The press must then
  // report one error and open no list.
  typeText(edit2, "1-2");
  pressCombo();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(edit2->hasFocus());
  EXPECT_FALSE(combo->listVisible());
}

TEST_F(LookupListTest, OnlyTheProductTableOpenLetsTheListOpen) {
  open(kProducts, {"('Молоко', 'М1', 1, 1)"});
  table1->close();
  // With the products closed the press still gives the box the focus, but no list opens.
  pressCombo();
  EXPECT_FALSE(combo->listVisible());
  EXPECT_TRUE(combo->hasFocus());
  table1->open();
  pressCombo();
  EXPECT_TRUE(combo->listVisible());
  // Closing the products under an open list takes the list down as well.
  table1->close();
  EXPECT_FALSE(combo->listVisible());
}

TEST_F(LookupListTest, AReadOnlyStockTableOpensTheListButChoosesNothing) {
  open(kProducts, {"('Молоко', 'М1', 1, 1)"}, true);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(combo->listVisible());
  QTest::keyClick(combo, Qt::Key_Down);
  // With the stock table read-only, Down leaves the products where they were.
  EXPECT_EQ(product(), "Молоко");
  QTest::keyClick(combo, Qt::Key_Return);
  EXPECT_FALSE(combo->listVisible());
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
  // Enter closes the list without reporting the edit failure that Up reports when the list is
  // closed.
  EXPECT_TRUE(errors.empty());
}
