/*
 * Puts typed texts and values through the fields of open tables and checks what they show, what
 * they refuse and what reaches the SQLite file. One fixture defines the four stock fields by hand
 * before opening; the other defines none and takes the fields made from the columns. Changes
 * follow one path: edit, set a text or value, then post or cancel, with a separate query reading a
 * posted record back. The locale and the session outlive a single test, so TearDown resets what
 * its fixture used.
 */
#include "data/Exceptions.h"
#include "data/FloatFields.h"
#include "data/FormatSettings.h"
#include "data/IntegerFields.h"
#include "data/Session.h"
#include "data/StringField.h"
#include "data/Table.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// The stock table with its four fields as the main window defines them, on a
// real table file, in Russian regional formats ("," as decimal separator).
class StockFields : public testing::Test {
protected:
  // Declared before the table, so it is created first and destroyed last.
  TestDatabase db;
  TTable table;
  TStringField *naim = nullptr, *model = nullptr;
  TSmallintField *kolvo = nullptr;
  TCurrencyField *zena = nullptr;

  void SetUp() override {
    // The formats come first because the price field goes on accepting a typed "," even when the
    // formats change later, which the typed-separator test relies on.
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
      GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
    readFormatSettings();
    db.createStock();
    db.addStock({"('Молоко', 'М-1', 5, 1234.5)"});
    table.setName("Table2");
    table.setDatabaseName("FIRMA");
    table.setTableName("NALICH.DB");
    table.setIndexName("Naim");
    // Fields are defined before open; with none defined, open makes them from the columns, as in
    // OtherKindFields.
    naim = define(new TStringField(&table), "Naim", "Наименование");
    model = define(new TStringField(&table), "Model", "Модель");
    model->setSize(50);
    kolvo = define(new TSmallintField(&table), "Kolvo", "Количество");
    zena = define(new TCurrencyField(&table), "Zena", "Цена");
    table.open();
  }
  // The table is closed before the session is shut down. This also runs after a skip in SetUp, so
  // close has to bear a table that was not opened.
  void TearDown() override {
    table.close();
    Session().shutdown();
    std::setlocale(LC_ALL, "C");
    readFormatSettings();
  }
  // Returns the concrete type, so a field can be made, set up and assigned in one expression. All
  // four stock fields become required, which the test of empty texts needs for its failing post.
  template <class F> F *define(F *field, const char *fieldName, const char *label) {
    field->setFieldName(fieldName);
    field->setDisplayLabel(label);
    field->setRequired(true);
    return field;
  }
  // The argument is spliced into the query as an SQL expression, so length(Model) works too. The
  // table has one record, hence no WHERE.
  std::string stored(const char *column) {
    return SqliteFile(db.file("NALICH.DB")).scalar(std::string("SELECT ") + column + " FROM NALICH");
  }
  // The message a refused text gives, or "" when it is accepted.
  std::string messageOf(TField *field, const std::string &text) {
    // Handlers are tried in order: an engine error gets its prefix first and so cannot match an
    // expected refusal.
    try {
      field->setText(text);
      return "";
    } catch (const EDBEngineError &e) {
      return std::string("engine failure: ") + e.what();
    } catch (const EDatabaseError &e) {
      return e.what();
    }
  }
};

TEST_F(StockFields, ShowTheStoredRecord) {
  EXPECT_EQ(naim->displayText(), "Молоко");
  EXPECT_EQ(model->editText(), "М-1");
  EXPECT_EQ(kolvo->displayText(), "5");
  EXPECT_EQ(kolvo->editText(), "5");
  // The display text has grouping and the symbol; the edit text has neither, since the reader
  // refuses "1 234,50" and "12 ₽".
  EXPECT_EQ(zena->displayText(), "1\u202F234,50 ₽");
  EXPECT_EQ(zena->editText(), "1234,50");
  EXPECT_EQ(naim->displayWidth(), 20);
  EXPECT_EQ(model->displayWidth(), 50);
  EXPECT_EQ(kolvo->displayWidth(), 10);
  EXPECT_EQ(zena->displayWidth(), 10);
  EXPECT_EQ(naim->alignment(), TAlignment::Left);
  EXPECT_EQ(kolvo->alignment(), TAlignment::Right);
  EXPECT_EQ(zena->alignment(), TAlignment::Right);
}

// The rows share one edit and depend on their order: "+7" is the last accepted text, so the
// refusals after it must find 7. 32768 is readable and fails the range, while 9999999999 does not
// fit 32 bits and is refused as no integer at all.
TEST_F(StockFields, QuantityTextsAreReadOrRefusedWithTheirMessages) {
  table.edit();
  struct Case {
    const char *text;
    const char *message; // "" when accepted
    std::int64_t value;
  } cases[] = {
      {"32767", "", 32767},
      {"-32768", "", -32768},
      {"  12", "", 12},
      {"$1F", "", 31},
      {"+7", "", 7},
      {"32768", "32768 is not a valid value for field 'Количество'. The allowed range is -32768 to 32767", 7},
      {"-40000", "-40000 is not a valid value for field 'Количество'. The allowed range is -32768 to 32767",
       7},
      {"9999999999", "'9999999999' is not a valid integer value for field 'Количество'", 7},
      {"12 ", "'12 ' is not a valid integer value for field 'Количество'", 7},
      {"1,5", "'1,5' is not a valid integer value for field 'Количество'", 7},
      {"abc", "'abc' is not a valid integer value for field 'Количество'", 7},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(messageOf(kolvo, c.text), c.message) << c.text;
    // A refused text leaves the value that was there before.
    EXPECT_EQ(kolvo->value(), TValue(c.value)) << c.text;
  }
  table.post();
  EXPECT_EQ(stored("Kolvo"), "7");
}

TEST_F(StockFields, PriceTextsUseTheRegionalDecimalSeparator) {
  table.edit();
  EXPECT_EQ(messageOf(zena, "1 234,50"), "'1 234,50' is not a valid floating point value for field 'Цена'");
  EXPECT_EQ(messageOf(zena, "12 ₽"), "'12 ₽' is not a valid floating point value for field 'Цена'");
  EXPECT_EQ(messageOf(zena, "1.5"), "'1.5' is not a valid floating point value for field 'Цена'");
  EXPECT_EQ(zena->value(), TValue(1234.5));
  EXPECT_EQ(messageOf(zena, "1,5E3"), "");
  EXPECT_EQ(zena->displayText(), "1\u202F500,00 ₽");
  EXPECT_EQ(zena->editText(), "1500,00");
  table.post();
  // printf gives two decimals whether SQLite holds 1500 as an integer or a real.
  EXPECT_EQ(stored("printf('%.2f', Zena)"), "1500.00");
  table.edit();
  EXPECT_EQ(messageOf(zena, "7"), "");
  EXPECT_EQ(zena->editText(), "7,00");
}

TEST_F(StockFields, TextsAreCutToTheirSizeInCharacters) {
  table.edit();
  // "Z" takes one byte and "ж" two, so 50 characters are 25 pairs of 3 bytes, 75 in all. A cut at
  // 50 bytes would split a "ж" after 16 pairs and a "Z".
  std::string sixty;
  for (int i = 0; i < 60; ++i)
    sixty += i % 2 ? "ж" : "Z";
  model->setText(sixty);
  naim->setValue(std::string("Очень длинное название товара"));
  table.post();
  EXPECT_EQ(stored("length(Model)"), "50");
  EXPECT_EQ(model->displayText(), sixty.substr(0, 25 * 3));
  EXPECT_EQ(stored("Naim"), "Очень длинное назван");
  EXPECT_EQ(naim->displayText(), "Очень длинное назван");
}

TEST_F(StockFields, EmptyTextsAndClearMakeTheFieldsNull) {
  table.edit();
  // The casts give the list one element type; a range-for cannot deduce it from mixed pointers.
  for (TField *field : {static_cast<TField *>(naim), static_cast<TField *>(model),
                        static_cast<TField *>(kolvo), static_cast<TField *>(zena)}) {
    field->setText("");
    EXPECT_TRUE(field->isNull()) << field->fieldName();
    EXPECT_EQ(field->displayText(), "") << field->fieldName();
    EXPECT_EQ(field->editText(), "") << field->fieldName();
  }
  // The refused post leaves the edit open, so the record can still be changed and then cancelled.
  EXPECT_THROW(table.post(), EDatabaseError); // required fields
  model->setText("М-2");
  model->clear();
  EXPECT_TRUE(model->isNull());
  table.cancel();
  EXPECT_EQ(model->displayText(), "М-1");
}

TEST_F(StockFields, AcceptOnlyTheirCharactersWhileTyping) {
  for (char32_t ch : {U'+', U'-', U'0', U'9'}) {
    EXPECT_TRUE(kolvo->isValidChar(ch));
    EXPECT_TRUE(zena->isValidChar(ch));
  }
  for (char32_t ch : {U'E', U'e', U','}) {
    EXPECT_FALSE(kolvo->isValidChar(ch));
    EXPECT_TRUE(zena->isValidChar(ch));
  }
  // The filter is narrower than the reader: kolvo refuses a typed "$" although setText takes
  // "$1F".
  for (char32_t ch : {U'.', U' ', U'$', U'a', U'₽'}) {
    EXPECT_FALSE(kolvo->isValidChar(ch));
    EXPECT_FALSE(zena->isValidChar(ch));
  }
  for (char32_t ch : {U'a', U'Ж', U' ', U'.', U'$'})
    EXPECT_TRUE(model->isValidChar(ch));
}

TEST_F(StockFields, TheTypedSeparatorStaysThatOfTheStartButReadingFollowsTheFormats) {
  std::setlocale(LC_ALL, "C");
  readFormatSettings();
  EXPECT_TRUE(zena->isValidChar(U','));
  EXPECT_FALSE(zena->isValidChar(U'.'));
  table.edit();
  // Reading uses the formats in force now, so "2.5" is accepted though the filter above refuses
  // ".".
  EXPECT_EQ(messageOf(zena, "2.5"), "");
  EXPECT_EQ(zena->editText(), "2.50");
}

// A table with every other kind of column, its fields made from the columns.
class OtherKindFields : public testing::Test {
protected:
  TestDatabase db;
  TTable table;

  void SetUp() override {
    // No locale is set in this fixture: the decimal point in its checks relies on the "C" formats
    // being in force.
    db.exec("KINDS.DB",
            "CREATE TABLE KINDS (Id INTEGER PRIMARY KEY AUTOINCREMENT, I INTEGER, W WORD, F FLOAT,"
            " T TEXT(5));"
            "INSERT INTO KINDS (I, W, F, T) VALUES (-5, 7, 0.1, 'abc');");
    table.setName("Table1");
    table.setDatabaseName("FIRMA");
    table.setTableName("KINDS.DB");
    table.open();
  }
  void TearDown() override {
    table.close();
    Session().shutdown();
  }
  std::string messageOf(const char *field, const std::string &text) {
    try {
      table.fieldByName(field)->setText(text);
      return "";
    } catch (const EDatabaseError &e) {
      return e.what();
    }
  }
};

TEST_F(OtherKindFields, FollowTheRulesOfTheirKinds) {
  ASSERT_EQ(table.fieldCount(), 5);
  EXPECT_EQ(table.field(0)->kind(), TFieldKind::AutoInc);
  EXPECT_TRUE(table.field(0)->readOnly());
  EXPECT_EQ(table.field(0)->displayText(), "1");
  EXPECT_EQ(table.field(3)->displayText(), "0.1");
  EXPECT_EQ(table.field(4)->size(), 5);

  table.edit();
  EXPECT_EQ(messageOf("I", "2147483647"), "");
  EXPECT_EQ(messageOf("I", "-2147483648"), "");
  EXPECT_EQ(messageOf("I", "2147483648"), "'2147483648' is not a valid integer value for field 'I'");
  EXPECT_EQ(messageOf("W", "65535"), "");
  EXPECT_EQ(messageOf("W", "65536"),
            "65536 is not a valid value for field 'W'. The allowed range is 0 to 65535");
  EXPECT_EQ(messageOf("W", "-1"), "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535");
  EXPECT_EQ(messageOf("F", "1e20"), "");
  EXPECT_EQ(table.fieldByName("F")->displayText(), "1E20");
  EXPECT_EQ(messageOf("F", "x"), "'x' is not a valid floating point value for field 'F'");
  EXPECT_EQ(messageOf("T", "abcdefgh"), "");
  table.post();
  EXPECT_EQ(SqliteFile(db.file("KINDS.DB")).scalar("SELECT printf('%d %d %g %s', I, W, F, T) FROM KINDS"),
            "-2147483648 65535 1e+20 abcde");
}

} // namespace
