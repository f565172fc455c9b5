// The data-aware edit on entering and leaving: the texts it shows, writing
// the typed text, refusing a text the field cannot take, and writing or
// taking the focus when the data set asks.
#include "tests/ui/DBEditHost.h"

#include "data/Exceptions.h"

using DBEditFocus = DBEditHost;

TEST_F(DBEditFocus, LeavingWritesTheTypedTextIntoTheField) {
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  tabInto(edit2);
  typeText(edit2, "12");
  // Typing changes the box alone; the field keeps 5 until the box is left.
  EXPECT_EQ(stockValue("Kolvo"), "5");
  clickOn(other);
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(stockValue("Kolvo"), "12");
  EXPECT_EQ(edit2->text(), "12");
  EXPECT_FALSE(edit2->modified());
  // Leaving writes to the record being edited and does not post it, so the table stays in Edit.
  EXPECT_TRUE(table2->modified());
  EXPECT_EQ(table2->state(), TDataSetState::Edit);
}

TEST_F(DBEditFocus, ARefusedTextKeepsTheFocusAndTheTextAndCancelsTheClick) {
  struct Case {
    const char *typed, *message;
  };
  const Case cases[] = {
      {"1-2", "'1-2' is not a valid integer value for field 'Количество'"},
      {"40000", "40000 is not a valid value for field 'Количество'. The allowed range is -32768 to 32767"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    // The tables are opened in the first round only; the second cancels the edit left over from
    // the first.
    if (!table1) {
      open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
    } else {
      table2->cancel();
      errors.clear();
    }
    tabInto(edit2);
    typeText(edit2, c.typed);
    clickOn(other);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.message);
    EXPECT_TRUE(edit2->hasFocus());
    // The text is refused while the focus is leaving, before the button can act, so the click is
    // lost.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit2->text(), c.typed);
    EXPECT_EQ(edit2->selectedText(), c.typed);
    EXPECT_TRUE(edit2->modified());
    EXPECT_EQ(stockValue("Kolvo"), "5");

    // Tab is refused the same way; leaving again retries.
    QTest::keyClick(edit2, Qt::Key_Tab);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(edit2->hasFocus());
    // Esc gives the typed text up, and the box can be left.
    QTest::keyClick(edit2, Qt::Key_Escape);
    EXPECT_EQ(edit2->text(), "5");
    clickOn(other);
    EXPECT_TRUE(other->hasFocus());
    // No third report: the box shows the field's 5 again, and leaving it has nothing to refuse.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(clicks, 1);
    clicks = 0;
  }
}

TEST_F(DBEditFocus, APostCollectsThePendingTextAndARefusalEndsIt) {
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)"});
  tabInto(edit1);
  typeText(edit1, "М2");
  // The box still has the focus here, so the post itself has to fetch М2 from it.
  table2->post();
  EXPECT_EQ(table2->state(), TDataSetState::Browse);
  EXPECT_EQ(stored("NALICH.DB", "SELECT Model FROM NALICH"), "М2");

  tabInto(edit2);
  typeText(edit2, "x1-2");
  // The x was turned away as it was typed, leaving 1-2. A post called from code passes the refusal
  // on as an exception, and the record stays in Edit with 5 stored.
  EXPECT_THROW(table2->post(), EDatabaseError);
  EXPECT_EQ(table2->state(), TDataSetState::Edit);
  EXPECT_EQ(edit2->text(), "1-2");
  EXPECT_TRUE(edit2->modified());
  EXPECT_EQ(stored("NALICH.DB", "SELECT Kolvo FROM NALICH"), "5");
}

TEST_F(DBEditFocus, ANewCurrentRecordDropsTextNotYetWritten) {
  open({"('Молоко', 1)"}, {"('Молоко', 'М1', 5, 10.5)", "('Сыр', 'С1', 7, 3)"});
  tabInto(edit1);
  typeText(edit1, "Z");
  // The box is refilled from the field, so Z is gone before the move and cannot reach either
  // record.
  table2->cancel();
  EXPECT_EQ(edit1->text(), "М1");
  table2->next();
  EXPECT_EQ(edit1->text(), "С1");
  EXPECT_EQ(edit2->text(), "7");
  EXPECT_FALSE(edit1->modified());
}
