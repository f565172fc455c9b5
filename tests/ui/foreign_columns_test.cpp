// The upper grid of the real main window over a product table another
// program made, whose warehouse number is of another type: the stored values
// are shown, and a number typed with real keys is stored as it reads.
#include "tests/ui/support/Keys.h"
#include "tests/ui/support/MainWindowFixture.h"

#include "data/FormatSettings.h"

#include <QAccessible>

#include <clocale>

namespace {

struct ForeignColumn {
  const char *type;              // NSklad's declared type
  const char *values[3];         // SQL literals stored for Арбуз, Банан, Вишня
  const char *shown[3];          // what the grid shows for them
  const char *typed, *kept;      // typed over Арбуз's value; the file then holds typeof|quote
  const char *refused, *message; // a text refused with its message (nullptr: none)
};

void PrintTo(const ForeignColumn &c, std::ostream *out) { *out << (*c.type ? c.type : "(no type)"); }

class ForeignColumnGrid : public MainWindowFixture, public testing::WithParamInterface<ForeignColumn> {
protected:
  void SetUp() override {
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
      GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
    readFormatSettings();
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    readFormatSettings();
  }
  // What the grid shows in a cell, as assistive technology reads it.
  std::string shown(int row, int column) {
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(form->DBGrid1);
    QAccessibleInterface *cell = grid->tableInterface()->cellAt(row, column);
    return cell ? cell->text(QAccessible::Name).toStdString() : "(no cell)";
  }
  // Opens the editor on the current cell and types over its whole text.
  void typeOver(const QString &text) {
    QTest::keyClick(form->DBGrid1, Qt::Key_F2);
    ASSERT_TRUE(form->DBGrid1->editorOpen());
    QTest::keyClick(form->DBGrid1->editor(), Qt::Key_End);
    QTest::keyClick(form->DBGrid1->editor(), Qt::Key_Home, Qt::ShiftModifier);
    typeText(form->DBGrid1->editor(), text);
    QTest::keyClick(form->DBGrid1->editor(), Qt::Key_Return);
  }
  std::string stored() {
    return SqliteFile(db.file("NAIM.db"))
        .scalar("SELECT typeof(NSklad) || '|' || quote(NSklad) FROM NAIM "
                "WHERE Naim = 'Арбуз'");
  }
};

TEST_P(ForeignColumnGrid, ShowsTheStoredValuesAndStoresWhatIsTyped) {
  const ForeignColumn &c = GetParam();
  db.exec("NAIM.db",
          std::string("CREATE TABLE NAIM (Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad ") + c.type + ");");
  db.addProducts({std::string("('Арбуз', ") + c.values[0] + ")",
                  std::string("('Банан', ") + c.values[1] + ")",
                  std::string("('Вишня', ") + c.values[2] + ")"});
  db.createStock();
  build();
  show();
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(shown(row, 1), c.shown[row]) << "row " << row;

  QTest::keyClick(form->DBGrid1, Qt::Key_Right); // the warehouse number of Арбуз
  typeOver(QString::fromUtf8(c.typed));
  QTest::keyClick(form->DBGrid1, Qt::Key_Down); // leaving the record posts it
  EXPECT_EQ(errors, std::vector<std::string>{});
  EXPECT_EQ(stored(), c.kept);
  QTest::keyClick(form->DBGrid1, Qt::Key_Up);
  EXPECT_EQ(shown(0, 1), form->Table1->fieldByName("NSklad")->displayText());

  if (c.refused) {
    typeOver(QString::fromUtf8(c.refused));
    EXPECT_EQ(errors, std::vector<std::string>{c.message}) << "said, not swallowed";
    QTest::keyClick(form->DBGrid1->editor(), Qt::Key_Escape);
    QTest::keyClick(form->DBGrid1, Qt::Key_Escape);
    EXPECT_EQ(stored(), c.kept);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, ForeignColumnGrid,
    testing::Values(
        ForeignColumn{"DECIMAL(5,2)",
                      {"1.5", "2.25", "3"},
                      {"1,50", "2,25", "3,00"},
                      "7",
                      "integer|7",
                      "1000",
                      "1000 is not a valid value for field 'NSklad'. The allowed range is -999.99 to 999.99"},
        ForeignColumn{"NUMERIC",
                      {"1.5", "2.25", "3"},
                      {"1,5", "2,25", "3"},
                      "7,5",
                      "real|7.5",
                      "1e",
                      "'1e' is not a valid floating point value for field 'NSklad'"},
        ForeignColumn{"BIGINT",
                      {"5000000000", "-1", "0"},
                      {"5000000000", "-1", "0"},
                      "9007199254740993",
                      "integer|9007199254740993",
                      "99999999999999999999",
                      "'99999999999999999999' is not a valid integer value for field 'NSklad'"},
        ForeignColumn{"DATE",
                      {"'2024-03-05'", "'1999-12-31'", "'вчера'"},
                      {"05.03.2024", "31.12.1999", "вчера"},
                      "1.2.2025",
                      "text|'2025-02-01'",
                      "30.02.2025",
                      "'30.02.2025' is not a valid date for field 'NSklad'"},
        ForeignColumn{
            "", {"1", "'два'", "2.5"}, {"1", "два", "2.5"}, "семь", "text|'семь'", nullptr, nullptr}));

} // namespace
