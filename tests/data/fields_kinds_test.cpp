// Columns of the kinds other programs declare: what field each becomes, the
// texts it shows and offers, what a typed text stores and what it refuses.
#include "tests/data/support/TableFixture.h"

#include "data/Exceptions.h"
#include "data/FormatSettings.h"
#include "tests/support/SqliteFile.h"

#include <clocale>

namespace {

// Russian regional formats: "," as decimal separator, days as dd.mm.yyyy.
class ColumnKinds : public TableTest {
protected:
  void SetUp() override {
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
      GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
    // The formats are a copy taken from the locale, so they must be read after setlocale; the
    // locale change alone would not reach the fields.
    readFormatSettings();
  }
  // The locale belongs to the whole process: without this reset, and the second reading after it,
  // later tests would meet the Russian formats.
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    readFormatSettings();
  }
  // An empty result means the text was accepted. Any std::exception is caught, so a failure of
  // another kind shows up as an unexpected message in the comparison.
  static std::string messageOf(TField &field, const std::string &text) {
    try {
      field.setText(text);
      return "";
    } catch (const std::exception &e) {
      return e.what();
    }
  }
};

// A row gets its own one-column table and goes through two edits at most: the accepted text is
// posted and read back from the file, the refused one is cancelled. The rows also fix the order of
// checks: "-999,995" in a DECIMAL(5,2) is outside -999.99 to 999.99 too, but is refused for its
// third decimal.
TEST_F(ColumnKinds, EachDeclaredTypeShowsItsStoredValueAndTakesTypedText) {
  struct Case {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a LargeInt that passed through
    // floating point would show another last digit.
    const char *type, *stored; // the declared type, an SQL literal another program stored
    // Display and edit text can differ: 2.255 in a DECIMAL(5,2) is shown rounded as "2,26" but
    // edited as "2,255", so the stored third decimal stays visible while editing.
    const char *kind, *display, *edit;
    // typeof pins the storage class as well as the value. SQLite's numeric affinity keeps a whole
    // number as an integer, so "1,25E2" ends up as integer|125 while "7,5" stays real|7.5.
    const char *good, *kept; // a typed text and what the file then holds: typeof|quote
    // Both are null in rows that try no refusal.
    const char *bad, *message;
  } cases[] = {
      {"BIGINT", "9007199254740993", "LargeInt", "9007199254740993", "9007199254740993",
       "-9223372036854775808", "integer|-9223372036854775808", "9223372036854775808",
       "'9223372036854775808' is not a valid integer value for field 'C'"},
      {"UNSIGNED BIG INT", "5", "LargeInt", "5", "5", "$FF", "integer|255", "1,5",
       "'1,5' is not a valid integer value for field 'C'"},
      {"DECIMAL(5,2)", "2.25", "BCD", "2,25", "2,25", "-999,99", "real|-999.99", "1000",
       "1000 is not a valid value for field 'C'. The allowed range is -999.99 to 999.99"},
      {"DECIMAL(5,2)", "3", "BCD", "3,00", "3,00", "7,5", "real|7.5", "1,234",
       "'1,234' has more than 2 decimals for field 'C'"},
      {"DECIMAL(5,2)", "2.255", "BCD", "2,26", "2,255", "-0", "integer|0", "-999,995",
       "'-999,995' has more than 2 decimals for field 'C'"},
      {"NUMERIC(5,2)", "1.5", "BCD", "1,50", "1,50", "1,25E2", "integer|125", "1.5",
       "'1.5' is not a valid floating point value for field 'C'"},
      {"NUMERIC", "2.5", "BCD", "2,5", "2,5", "12", "integer|12", "1 000",
       "'1 000' is not a valid floating point value for field 'C'"},
      {"NUMERIC", "1", "BCD", "1", "1", "0,125", "real|0.125", "abc",
       "'abc' is not a valid floating point value for field 'C'"},
      {"DATE", "'2024-03-05'", "Date", "05.03.2024", "05.03.2024", "6.3.24", "text|'2024-03-06'",
       "31.02.2024", "'31.02.2024' is not a valid date for field 'C'"},
      {"DATE", "'2024-03-05'", "Date", "05.03.2024", "05.03.2024", "2024-12-31", "text|'2024-12-31'",
       "05.13.2024", "'05.13.2024' is not a valid date for field 'C'"},
      {"TIME", "'13:45:00'", "Time", "13:45:00", "13:45:00", "9:05", "text|'09:05:00'", "25:00",
       "'25:00' is not a valid time for field 'C'"},
      {"DATETIME", "'2024-03-05 13:45:00'", "DateTime", "05.03.2024 13:45:00", "05.03.2024 13:45:00",
       "06.03.2024 7:30", "text|'2024-03-06 07:30:00'", "06.03.2024 7:61",
       "'06.03.2024 7:61' is not a valid date and time for field 'C'"},
      {"TIMESTAMP", "'2024-03-05T08:00:00.250'", "DateTime", "05.03.2024 08:00:00", "05.03.2024 08:00:00",
       "29.02.2024", "text|'2024-02-29 00:00:00'", "29.02.2023",
       "'29.02.2023' is not a valid date and time for field 'C'"},
      {"BOOLEAN", "1", "Boolean", "True", "True", "f", "integer|0", "maybe",
       "'maybe' is not a valid boolean value for field 'C'"},
      {"BOOL", "'no'", "Boolean", "False", "False", "TRUE", "integer|1", "yes",
       "'yes' is not a valid boolean value for field 'C'"},
      {"BLOB", "X'00FF'", "Blob", "(BLOB)", "(BLOB)", "\\x0102", "blob|X'0102'", "0102",
       "'0102' is not a valid hexadecimal value for field 'C'"},
      // Without a type, or of a type of no kind here: the stored value as text.
      {"", "42", "String", "42", "42", "сорок два", "text|'сорок два'", nullptr, nullptr},
      {"VARCHAR2(30)", "'x'", "String", "x", "x", "y", "text|'y'", nullptr, nullptr},
      // A stored value a kind cannot read is shown as stored, never blank.
      {"DATE", "'вчера'", "Date", "вчера", "вчера", "1.1.2000", "text|'2000-01-01'", nullptr, nullptr},
      {"NUMERIC(5,2)", "'n/a'", "BCD", "n/a", "n/a", "0", "integer|0", nullptr, nullptr},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.stored);
    // The counter names the files K0.DB, K1.DB and so on; cutting the three characters of ".DB"
    // gives the table names K0, K1.
    const std::string file = "K" + std::to_string(n++) + ".DB";
    const std::string table = file.substr(0, file.size() - 3);
    db.exec(file, "CREATE TABLE " + table + " (C " + c.type + "); INSERT INTO " + table + " VALUES (" +
                      c.stored + ");");
    TTable &set = openTable(file);
    TField &field = *set.field(0);
    EXPECT_STREQ(fieldKindName(field.kind()), c.kind);
    EXPECT_EQ(field.displayText(), c.display);
    EXPECT_EQ(field.editText(), c.edit);
    set.edit();
    EXPECT_EQ(messageOf(field, c.good), "");
    set.post();
    // Read through SqliteFile instead of the data set, so that the check sees what post wrote and
    // not what the field still holds.
    EXPECT_EQ(SqliteFile(db.file(file)).scalar("SELECT typeof(C) || '|' || quote(C) FROM " + table), c.kept);
    if (c.bad) {
      set.edit();
      // A copy, since comparing the field with itself after the refusal would prove nothing.
      const TValue before = field.value();
      EXPECT_EQ(messageOf(field, c.bad), c.message);
      EXPECT_EQ(field.value(), before) << "a refused text keeps the value";
      set.cancel();
    }
    set.close();
  }
}

TEST_F(ColumnKinds, WhatTheGridMayEditFollowsWhatTheTableGivesBack) {
  // SQLite derives numeric affinity from the type name JSON, which is why a text of digits would
  // not stay text there. Day, Price and Big stay NULL because the loop checks the columns'
  // properties and not their values.
  db.exec("T.DB", "CREATE TABLE T (Id INTEGER PRIMARY KEY, Untyped, Words TEXT, Json JSON, Bytes BLOB, "
                  "Day DATE, Price DECIMAL(8,2), Big BIGINT);"
                  "INSERT INTO T (Untyped, Words, Json, Bytes) VALUES (1, 'a', '{\"a\":1}', X'00');");
  TTable &table = openTable("T.DB");
  struct Expected {
    const char *name;
    bool readOnly;
    TAlignment alignment;
  } expected[] = {
      {"Id", true, TAlignment::Right},      // the row id itself: the table gives it
      {"Untyped", false, TAlignment::Left}, // a text written there stays that text
      {"Words", false, TAlignment::Left},
      {"Json", true, TAlignment::Left},  // "12" written there would come back a number
      {"Bytes", true, TAlignment::Left}, // nothing to type
      {"Day", false, TAlignment::Left},
      {"Price", false, TAlignment::Right},
      {"Big", false, TAlignment::Right},
  };
  // Fatal on a mismatch, because the loop below dereferences eight fields.
  ASSERT_EQ(table.fieldCount(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(table.field(i)->fieldName(), expected[i].name);
    EXPECT_EQ(table.field(i)->readOnly(), expected[i].readOnly);
    EXPECT_EQ(table.field(i)->alignment(), expected[i].alignment);
  }
  EXPECT_EQ(table.field(0)->kind(), TFieldKind::AutoInc);
  EXPECT_EQ(table.field(3)->displayText(), "{\"a\":1}");
  EXPECT_EQ(table.field(1)->displayWidth(), 20) << "a text without a size still shows";

  // A new record leaves the row id to the table.
  table.append();
  table.field(2)->setText("b");
  table.post();
  // The record was posted without an Id, so the 2 shows that the data set took the new row id back
  // from the table.
  EXPECT_EQ(table.field(0)->displayText(), "2");
  EXPECT_EQ(SqliteFile(db.file("T.DB")).scalar("SELECT group_concat(Id) FROM T"), "1,2");
}

// The POSIX formats show a day as mm/dd/yy: editing it unchanged must not
// move it into the hundred years a two-digit year stands for.
TEST_F(ColumnKinds, ADayIsEditedWithItsYearInFullWhereItIsShownWithTwoDigits) {
  std::setlocale(LC_ALL, "C");
  readFormatSettings();
  db.exec("D.DB", "CREATE TABLE D (C DATE); INSERT INTO D VALUES ('1924-03-05');");
  TTable &table = openTable("D.DB");
  TField &day = *table.field(0);
  EXPECT_EQ(day.displayText(), "03/05/24");
  // A typed "24" is read as 2024, as "6.3.24" in the DATE row above shows; putting back the
  // display text would store 2024-03-05.
  EXPECT_EQ(day.editText(), "03/05/1924");
  table.edit();
  day.setText(day.editText());
  table.post();
  EXPECT_EQ(SqliteFile(db.file("D.DB")).scalar("SELECT C FROM D"), "1924-03-05");
}

TEST_F(ColumnKinds, AProductTableWithoutRowIdsIsEditedAndDeletedByItsKey) {
  // Without row ids the record has to be found by Naim. Банан is inserted first, yet Арбуз comes
  // first because the records follow the key.
  db.exec("NAIM.db",
          "CREATE TABLE NAIM (Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad NUMERIC) WITHOUT ROWID;"
          "INSERT INTO NAIM VALUES ('Банан', 2), ('Арбуз', 1.5), ('Вишня', 3);");
  TTable &table = openTable("NAIM.db");
  EXPECT_EQ(table.fieldByName("Naim")->displayText(), "Арбуз");
  table.next();
  table.edit();
  // This changes the key itself, so the update has to find the row by the old Банан, and the
  // position has to follow the record to Брусника.
  table.fieldByName("Naim")->setText("Брусника");
  table.fieldByName("NSklad")->setText("2,75");
  table.post();
  EXPECT_EQ(table.fieldByName("Naim")->displayText(), "Брусника");
  table.next();
  table.deleteRecord();
  // Вишня was the last record, so after its deletion the position falls back to the one before it.
  EXPECT_EQ(table.fieldByName("Naim")->displayText(), "Брусника");
  EXPECT_EQ(SqliteFile(db.file("NAIM.db")).rows("SELECT Naim, NSklad FROM NAIM ORDER BY Naim"),
            (std::vector<std::vector<std::string>>{{"Арбуз", "1.5"}, {"Брусника", "2.75"}}));
}

} // namespace
