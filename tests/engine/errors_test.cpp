/*
 * Provokes failures in the engine and checks what it then reports: the returned code, and the
 * engine's list of entries with code, native code and context text. Tables are prepared with plain
 * SQL on SQLite files, past the engine, so a test can store rows or damage files the engine itself
 * would refuse. The engine is then driven through the function table, and the error list is read
 * back. That list belongs to the engine, not to a cursor, and outlives later successes, so a test
 * reads it right after the call it checks. Later tests check which column values a record accepts
 * and keeps.
 */
#include "tests/engine/support/EngineFixture.h"
#include "tests/support/SqliteFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

using Errors = EngineFixture;

namespace {
// One reported error, with the context copied into a string of its own, so it can still be
// compared after further engine calls.
struct Entry {
  int code;
  int native;
  std::string context;
};

// Collects the last failure's entries by asking for 1, 2, 3 and so on until the call returns
// something other than DBE_OK. Numbering starts at 1, so entry 1 becomes element 0 here.
std::vector<Entry> entries(const dbe_api &api, dbe_engine *engine) {
  std::vector<Entry> out;
  int code = 0, native = 0;
  const char *context = nullptr;
  for (int i = 1; api.error_entry(engine, i, &code, &native, &context) == DBE_OK; ++i)
    out.push_back({code, native, context});
  return out;
}
} // namespace

TEST_F(Errors, EveryCodeHasItsOwnText) {
  const int codes[] = {DBE_ERR_INIT,
                       DBE_ERR_INVALID_ARGUMENT,
                       DBE_ERR_OUT_OF_MEMORY,
                       DBE_ERR_CONFIG,
                       DBE_ERR_UNKNOWN_DATABASE,
                       DBE_ERR_DIRECTORY,
                       DBE_ERR_TABLE_NOT_FOUND,
                       DBE_ERR_INDEX_NOT_FOUND,
                       DBE_ERR_READ_ONLY,
                       DBE_ERR_NOT_A_TABLE,
                       DBE_ERR_TABLE_EXISTS,
                       DBE_ERR_BAD_DEFINITION,
                       DBE_ERR_TABLE_LOCKED,
                       DBE_ERR_TABLE_IO,
                       DBE_ERR_RECORD_LOCKED,
                       DBE_ERR_RECORD_NOT_FOUND,
                       DBE_ERR_KEY_VIOLATION,
                       DBE_ERR_REQUIRED,
                       DBE_ERR_NO_CURRENT_RECORD,
                       DBE_ERR_NOT_LOCKED,
                       DBE_ERR_VALUE,
                       DBE_ERR_SERVER_LOST,
                       DBE_ERR_SERVER_BUSY,
                       DBE_ERR_LOGIN_REFUSED,
                       DBE_ERR_CERTIFICATE,
                       DBE_ERR_SESSION_SHARED,
                       DBE_ERR_DRIVER};
  // A set drops duplicates: if two of the 27 codes shared a text, it would hold 26 and the size
  // check below would fail. A new code is covered only once it is added to the list above.
  std::set<std::string> texts;
  for (int code : codes) {
    std::string text = api.code_text(code);
    EXPECT_FALSE(text.empty()) << std::hex << code;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), std::size(codes));
  // An unknown code gives an empty string and not a null pointer, which EXPECT_STREQ would tell
  // apart.
  EXPECT_STREQ(api.code_text(0x7777), "");
  EXPECT_STREQ(api.code_text(DBE_ERR_TABLE_NOT_FOUND), "Table does not exist");
  EXPECT_STREQ(api.code_text(DBE_ERR_INDEX_NOT_FOUND), "Index does not exist");
  EXPECT_STREQ(api.code_text(DBE_ERR_READ_ONLY), "Table is read only");
  EXPECT_STREQ(api.code_text(DBE_ERR_UNKNOWN_DATABASE), "Unknown database");
  EXPECT_STREQ(api.code_text(DBE_ERR_KEY_VIOLATION), "Key violation");
}

TEST_F(Errors, UnknownAliasNamesTheAlias) {
  dbe_database *other = nullptr;
  EXPECT_EQ(api.database_open(engine, "SKLAD2", &other), DBE_ERR_UNKNOWN_DATABASE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(api.error_code(engine), DBE_ERR_UNKNOWN_DATABASE);
  auto list = entries(api, engine);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].code, DBE_ERR_UNKNOWN_DATABASE);
  // Native code 0 means no storage error lies behind this entry; compare the CHECK failure further
  // down, which carries SQLite's number.
  EXPECT_EQ(list[0].native, 0);
  EXPECT_NE(list[0].context.find("SKLAD2"), std::string::npos);
}

TEST_F(Errors, MissingTableNamesItsFileAndTheStateStaysUntilTheNextFailure) {
  dbe_cursor *cursor = nullptr;
  EXPECT_EQ(api.cursor_open(database, "NALICH.DB", DBE_OPEN_READ_WRITE, &cursor), DBE_ERR_TABLE_NOT_FOUND);
  auto list = entries(api, engine);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].context, "File: " + db.file("NALICH.DB").string());

  db.createStock();
  // This open succeeds on the very name that failed before, yet the engine must still report the
  // earlier failure.
  ASSERT_TRUE(open("NALICH.DB"));
  EXPECT_EQ(api.error_code(engine), DBE_ERR_TABLE_NOT_FOUND) << "a success leaves the last failure";
}

TEST_F(Errors, MissingIndexNamesTheIndex) {
  db.createStock();
  dbe_cursor *stock = open("NALICH.DB");
  EXPECT_EQ(api.cursor_set_index(stock, "Model"), DBE_ERR_INDEX_NOT_FOUND);
  EXPECT_EQ(contexts(), std::vector<std::string>{"Index: Model"});
  EXPECT_EQ(api.cursor_set_index(stock, "NAIM"), DBE_OK) << "index names ignore case";
}

TEST_F(Errors, FilesThatAreNoTableOfTheirName) {
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the size is taken below.
  std::ofstream(db.file("TEXT.DB")) << "not a database at all, just some text that is long enough\n";
  // Tables of other names, more than one (a file of one table opens it).
  db.exec("OTHER.DB", "CREATE TABLE Something (a INTEGER); CREATE TABLE Another (b INTEGER)");
  // Setting user_version makes SQLite write its header, which gives a valid database without a
  // single table.
  db.exec("EMPTY.DB", "PRAGMA user_version = 1");
  // A table file cut short, as a full disk or an interrupted copy leaves it.
  db.exec("CUT.DB", "CREATE TABLE CUT (a TEXT); CREATE INDEX a ON CUT (a); INSERT INTO CUT VALUES ('x')");
  // With 4096-byte pages, 5000 bytes keep the first page, which holds the schema, and 904 bytes of
  // the second. The table is still listed under its right name, but its data is incomplete, so
  // looking up the name alone would not reveal the damage.
  std::filesystem::resize_file(db.file("CUT.DB"), 5000);
  std::ofstream(db.file("ZERO.DB")); // a copy that never got its content
  for (const char *table : {"TEXT.DB", "OTHER.DB", "EMPTY.DB", "CUT.DB", "ZERO.DB"}) {
    // Taken before the open, because SQLite treats an empty file as a new database and could fill
    // it: ZERO.DB must still have 0 bytes afterwards.
    auto size = std::filesystem::file_size(db.file(table));
    dbe_cursor *cursor = nullptr;
    EXPECT_EQ(api.cursor_open(database, table, DBE_OPEN_READ_WRITE, &cursor), DBE_ERR_NOT_A_TABLE) << table;
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(contexts().front(), "File: " + db.file(table).string());
    EXPECT_EQ(std::filesystem::file_size(db.file(table)), size) << table << " is left as it was";
  }
}

TEST_F(Errors, ATableAnotherProgramChangedUnderAnOpenCursorNamesItsFile) {
  db.createStock();
  db.addStock({"('Сыр', 'Б', 2, 10.5)"});
  dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *record = newRecord(stock);
  int found = 0;
  ASSERT_EQ(api.cursor_first(stock, &found), DBE_OK);
  // The cursor already stands on a record when the column is renamed. Table and record still
  // exist, so what the lock must notice is that the columns no longer match those the cursor was
  // opened with.
  SqliteFile(db.file("NALICH.DB")).exec("ALTER TABLE NALICH RENAME COLUMN Model TO Model2");
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_NOT_A_TABLE);
  ASSERT_FALSE(contexts().empty());
  EXPECT_EQ(contexts().front(), "File: " + db.file("NALICH.DB").string());
}

TEST_F(Errors, StorageFailuresCarrySqlitesCodeAndMessage) {
  db.exec("CHECKED.DB", "CREATE TABLE CHECKED (n INTEGER CHECK (n > 0))");
  dbe_cursor *checked = open("CHECKED.DB");
  dbe_record *record = newRecord(checked);
  fill(checked, record, {"-1"});
  EXPECT_EQ(api.cursor_insert(checked, record), DBE_ERR_DRIVER);
  auto list = entries(api, engine);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].code, DBE_ERR_DRIVER);
  // This is SQLite's extended code: the basic constraint code 19 plus 1 * 256 for the CHECK
  // variant gives 275. The basic code alone would not tell which constraint failed.
  EXPECT_EQ(list[0].native, 275) << "SQLITE_CONSTRAINT_CHECK";
  EXPECT_NE(list[0].context.find("CHECK constraint failed"), std::string::npos) << list[0].context;
}

TEST_F(Errors, KeyViolationRequiredAndBadValues) {
  db.createProducts();
  db.addProducts({"('Молоко', 1)"});
  dbe_cursor *products = open("NAIM.DB");
  dbe_record *record = newRecord(products);

  // Only the key repeats the stored row; the differing second column does not make the record
  // acceptable.
  fill(products, record, {"Молоко", "2"});
  EXPECT_EQ(api.cursor_insert(products, record), DBE_ERR_KEY_VIOLATION);
  fill(products, record, {"NULL", "2"});
  EXPECT_EQ(api.cursor_insert(products, record), DBE_ERR_REQUIRED);
  EXPECT_EQ(contexts(), std::vector<std::string>{"Field: Naim"});

  dbe_value tooLong{};
  // One character more than the 20 the column holds, refused as soon as the field is set, before
  // any insert.
  tooLong.text = "123456789012345678901";
  tooLong.length = 21;
  EXPECT_EQ(api.record_set(record, 0, &tooLong), DBE_ERR_VALUE);
  EXPECT_EQ(contexts(), std::vector<std::string>{"Field: Naim"});
  dbe_value fits = tooLong;
  // Exactly 20 characters but 37 bytes in UTF-8, as each of the 17 Cyrillic letters takes two. A
  // check on the byte length would refuse it.
  fits.text = "Двадцать букв ровно!";
  fits.length = std::strlen(fits.text);
  EXPECT_EQ(api.record_set(record, 0, &fits), DBE_OK) << "size counts characters, not bytes";
  dbe_value big{};
  // One above 32767, the largest SMALLINT.
  big.integer = 32768;
  EXPECT_EQ(api.record_set(record, 1, &big), DBE_ERR_VALUE) << "SMALLINT";
  // Only the row added at the start is there, so neither refused insert left anything behind.
  EXPECT_EQ(count(products), 1);
}

TEST_F(Errors, AValueAnotherProgramStoredBeyondTheColumnIsKeptWhenTheRecordIsRewritten) {
  // Another program wrote a name longer than VARCHAR(20) and a warehouse beyond SMALLINT.
  db.createProducts();
  const std::string longName = "Очень длинное наименование товара";
  db.addProducts({"('" + longName + "', 40000)"});
  dbe_cursor *products = open("NAIM.DB");
  dbe_record *record = newRecord(products);
  int found = 0;
  ASSERT_EQ(api.cursor_first(products, &found), DBE_OK);
  ASSERT_EQ(api.cursor_lock(products, record), DBE_OK);

  // Both values break their column's limit, 33 characters against 20 and 40000 against 32767, but
  // they equal what is stored and so must pass.
  fill(products, record, {longName, "40000"});
  EXPECT_EQ(api.cursor_modify(products, record), DBE_OK) << "the values as stored go back unchanged";
  ASSERT_EQ(api.cursor_lock(products, record), DBE_OK);
  // Changing one field must not bring the untouched long name under the length check.
  fill(products, record, {longName, "2"});
  EXPECT_EQ(api.cursor_modify(products, record), DBE_OK);
  EXPECT_EQ(all(products), std::vector<std::string>{longName + "|2"});

  ASSERT_EQ(api.cursor_lock(products, record), DBE_OK);
  dbe_value otherLong{};
  otherLong.text = "Другое длинное наименование товара";
  otherLong.length = std::strlen(otherLong.text);
  EXPECT_EQ(api.record_set(record, 0, &otherLong), DBE_ERR_VALUE) << "a new value is still checked";
  dbe_value big{};
  // The same 40000 passed above while it was the stored value. The exception holds for the value
  // currently stored, not for the column.
  big.integer = 40000;
  EXPECT_EQ(api.record_set(record, 1, &big), DBE_ERR_VALUE) << "the stored value is now 2";
  EXPECT_EQ(api.cursor_unlock(products), DBE_OK);
}

TEST_F(Errors, AValueThisEngineCannotReadSurvivesAChangeOfAnotherColumn) {
  // Another program stored text in the SMALLINT column; the engine reads it as 0.
  db.createProducts();
  // SQLite keeps text it cannot convert to a number as text, even in a column declared SMALLINT.
  db.addProducts({"('Чайник', 'третий')"});
  dbe_cursor *products = open("NAIM.DB");
  dbe_record *record = newRecord(products);
  int found = 0;
  ASSERT_EQ(api.cursor_first(products, &found), DBE_OK);
  ASSERT_EQ(api.cursor_lock(products, record), DBE_OK);
  // The 0 is what the engine read from the text, so giving it back counts as no change. Writing it
  // out would replace the other program's text with a number.
  fill(products, record, {"Чайник электрический", "0"});
  EXPECT_EQ(api.cursor_modify(products, record), DBE_OK);
  // Read with plain SQL, since through the engine the column would show 0 whether or not the text
  // survived.
  EXPECT_EQ(SqliteFile(db.file("NAIM.db")).scalar("SELECT Naim || '|' || NSklad FROM NAIM"),
            "Чайник электрический|третий");
}

TEST_F(Errors, NoCurrentRecordOnAnEmptyTable) {
  db.createStock();
  dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *record = newRecord(stock);
  EXPECT_EQ(api.cursor_read(stock, record), DBE_ERR_NO_CURRENT_RECORD);
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_NO_CURRENT_RECORD);
  EXPECT_EQ(api.cursor_delete(stock), DBE_ERR_NO_CURRENT_RECORD);
  // Starts at 7 so that the 0 expected below can only come from the call. Moving in an empty table
  // succeeds with no steps made, unlike reading, locking or deleting, which need a current record.
  int64_t moved = 7;
  EXPECT_EQ(api.cursor_move(stock, 1, &moved), DBE_OK);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(number(stock), 0);
  EXPECT_EQ(count(stock), 0);
}
