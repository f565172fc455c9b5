// The lookup combo box's key value, the text it shows, choosing with the
// keys while the list is closed, and the type-ahead search.
#include "tests/ui/DBEditHost.h"

#include "data/Exceptions.h"

#include <QInputMethodEvent>

using LookupValue = DBEditHost;

namespace {
const std::vector<std::string> kProducts = {"('Молоко', 1)", "('Мука', 2)", "('Сыр', 3)", "('Хлеб', 4)"};
}

TEST_F(LookupValue, TheCurrentStockRecordMovesTheProductTableToItsProduct) {
  open(kProducts, {"('Сыр', 'С1', 1, 1)", "('Хлеб', 'Х1', 2, 2)", "('Нет', 'Н1', 3, 3)"});
  // Table2 in product-name order: Нет, Сыр, Хлеб.
  EXPECT_EQ(stockValue("Naim"), "Нет");
  EXPECT_EQ(combo->text(), "");
  EXPECT_EQ(product(), "Молоко");
  table2->next();
  EXPECT_EQ(combo->text(), "Сыр");
  EXPECT_EQ(product(), "Сыр");
  table2->next();
  EXPECT_EQ(combo->text(), "Хлеб");
  EXPECT_EQ(product(), "Хлеб");
  // Moving the products never moves the stock records or the text.
  table1->first();
  EXPECT_EQ(stockValue("Naim"), "Хлеб");
  EXPECT_EQ(combo->text(), "Хлеб");
  table2->close();
  EXPECT_EQ(combo->text(), "");
}

TEST_F(LookupValue, TheKeyIsMatchedExactlyAndCaseSensitively) {
  open(kProducts, {"('сыр', 'С1', 1, 1)", "('Сы', 'С2', 1, 1)"});
  EXPECT_EQ(combo->text(), "");
  table2->next();
  EXPECT_EQ(combo->text(), "");
  EXPECT_TRUE(errors.empty());
}

TEST_F(LookupValue, RenamingTheShownProductKeepsTheTextUntilTheKeyChanges) {
  open(kProducts, {"('Сыр', 'С1', 1, 1)", "('Хлеб', 'Х1', 2, 2)"});
  ASSERT_EQ(combo->text(), "Сыр");
  table1->edit();
  table1->fieldByName("Naim")->setText("Сырок");
  table1->post();
  EXPECT_EQ(combo->text(), "Сыр");
  table2->next();
  table2->prior();
  EXPECT_EQ(combo->text(), ""); // "Сыр" is no product any more
}

// A product record that cannot be posted makes every move of the products
// fail: the look-up shows nothing, the search keeps the extended prefix,
// and neither says so.
TEST_F(LookupValue, FailuresOfTheLookUpAndTheSearchAreNotReported) {
  open(kProducts, {"('Мука', 'М1', 1, 1)", "('Сыр', 'С1', 2, 2)"});
  ASSERT_EQ(combo->text(), "Мука");
  table1->insert();
  table1->fieldByName("NSklad")->setText("9"); // the name, required, stays empty
  table2->next();
  EXPECT_EQ(combo->text(), "");
  combo->setFocus();
  typeText(combo, "м");
  EXPECT_EQ(stockValue("Naim"), "Сыр");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(table1->state(), TDataSetState::Insert);

  table1->cancel();
  typeText(combo, "у"); // extends "м"
  EXPECT_EQ(stockValue("Naim"), "Мука");
  EXPECT_TRUE(errors.empty());
}

TEST_F(LookupValue, OpeningTheProductTableLooksTheKeyUp) {
  open(kProducts, {"('Хлеб', 'Х1', 2, 2)"});
  table1->close();
  EXPECT_EQ(combo->text(), "");
  table1->open();
  EXPECT_EQ(combo->text(), "Хлеб");
  EXPECT_EQ(product(), "Хлеб");
}

TEST_F(LookupValue, UpAndDownChooseTheNeighbouringProductAndStartEditing) {
  open(kProducts, {"('Молоко', 'М1', 1, 1)"});
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Up); // the first product again
  EXPECT_EQ(table2->state(), TDataSetState::Edit);
  EXPECT_EQ(stockValue("Naim"), "Молоко");
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(stockValue("Naim"), "Мука");
  EXPECT_EQ(combo->text(), "Мука");
  for (int i = 0; i < 4; ++i)
    QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(stockValue("Naim"), "Хлеб");
  EXPECT_EQ(product(), "Хлеб");
  // Keys that choose nothing with the list closed.
  for (Qt::Key key :
       {Qt::Key_Return, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Delete})
    QTest::keyClick(combo, key);
  EXPECT_EQ(stockValue("Naim"), "Хлеб");
  EXPECT_FALSE(combo->listVisible());
}

TEST_F(LookupValue, DownWithAnUnmatchedKeyChoosesTheFirstProduct) {
  open(kProducts, {"('Нет', 'Н1', 1, 1)"});
  table1->last();
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(stockValue("Naim"), "Молоко");
  EXPECT_EQ(combo->text(), "Молоко");
}

TEST_F(LookupValue, UpOnAReadOnlyStockTableReportsTheEditFailure) {
  open(kProducts, {"('Сыр', 'С1', 1, 1)"}, true);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Up);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Table2: Cannot modify a read-only dataset");
  EXPECT_EQ(stockValue("Naim"), "Сыр");
  // Type-ahead chooses nothing there, silently.
  typeText(combo, "Х");
  EXPECT_EQ(stockValue("Naim"), "Сыр");
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(LookupValue, APrefixThatMatchesNothingStaysAndBackspaceClearsIt) {
  open(kProducts, {"('Хлеб', 'Х1', 2, 2)"});
  combo->setFocus();
  typeText(combo, "м");
  EXPECT_EQ(stockValue("Naim"), "Молоко");
  now += 2000; // not yet a pause
  typeText(combo, "у");
  EXPECT_EQ(stockValue("Naim"), "Мука");
  typeText(combo, "x"); // "муx" matches nothing: the prefix stays "му"
  typeText(combo, "К");
  EXPECT_EQ(stockValue("Naim"), "Мука");
  QTest::keyClick(combo, Qt::Key_Backspace);
  typeText(combo, "х");
  EXPECT_EQ(stockValue("Naim"), "Хлеб");
  QTest::keyClick(combo, Qt::Key_Escape);
  typeText(combo, "с");
  EXPECT_EQ(stockValue("Naim"), "Сыр");
  EXPECT_TRUE(errors.empty());
}

TEST_F(LookupValue, APrefixStopsGrowingAtThirtyTwoCharacters) {
  open({"('" + std::string(32, 'a') + "b', 1)", "('" + std::string(32, 'a') + "', 2)"}, {"('x', 'X', 1, 1)"});
  combo->setFocus();
  typeText(combo, QString(32, 'a'));
  EXPECT_EQ(stockValue("Naim"), std::string(20, 'a')); // the field keeps 20 characters
  EXPECT_EQ(product(), std::string(32, 'a'));
  typeText(combo, "b"); // ignored: the prefix is full
  EXPECT_EQ(product(), std::string(32, 'a'));
}

TEST_F(LookupValue, TheFocusClearsThePrefix) {
  open(kProducts, {"('Хлеб', 'Х1', 2, 2)"});
  combo->setFocus();
  typeText(combo, "м");
  EXPECT_EQ(stockValue("Naim"), "Молоко");
  other->setFocus();
  combo->setFocus();
  typeText(combo, "с");
  EXPECT_EQ(stockValue("Naim"), "Сыр");
}

TEST_F(LookupValue, TextFromAnInputMethodSearchesAsTyped) {
  open(kProducts, {"('Хлеб', 'Х1', 2, 2)"});
  combo->setFocus();
  QInputMethodEvent text;
  text.setCommitString("му");
  QApplication::sendEvent(combo, &text);
  EXPECT_EQ(stockValue("Naim"), "Мука");
}

TEST_F(LookupValue, TheTextIsHighlightedWhileFocusedWithTheListClosed) {
  open(kProducts, {"('Хлеб', 'Х1', 2, 2)"});
  // In the text's area, right of where the short name's glyphs can reach.
  const QPoint clearOfTheText(combo->width() * 2 / 3, combo->height() / 2);
  const QColor highlight = combo->palette().color(QPalette::Highlight);
  const auto colour = [&] { return combo->grab().toImage().pixelColor(clearOfTheText); };
  const QColor unfocused = colour();
  EXPECT_NE(unfocused, highlight);
  combo->setFocus();
  EXPECT_EQ(colour(), highlight);
  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(combo->listVisible());
  EXPECT_EQ(colour(), unfocused);
}

TEST_F(LookupValue, TheDropDownButtonIsDrawnDisabledWhileTheProductTableIsClosed) {
  open(kProducts, {"('Хлеб', 'Х1', 2, 2)"});
  const QRect button(combo->width() - 18, 2, 16, combo->height() - 4);
  const QImage enabled = combo->grab(button).toImage();
  table1->close();
  EXPECT_NE(combo->grab(button).toImage(), enabled);
  table1->open();
  EXPECT_EQ(combo->grab(button).toImage(), enabled);
}
