/*
 * Creates table files and indexes through the engine's C interface, then checks the outcome from
 * several sides: the columns an open cursor describes, the files on disk, and what SQLite reads
 * from them. Accepted definitions are followed through to an inserted record or a cursor opened on
 * the new index. Refused definitions must give a definition error and leave no file behind, since
 * a later create of the same name depends on that.
 */
#include "tests/engine/support/EngineFixture.h"
#include "tests/support/SqliteFile.h"

// Making table files, and how declared types become field kinds.
using Create = EngineFixture;

TEST_F(Create, DeclaredTypesBecomeKindsAndSizes) {
  ASSERT_EQ(api.database_create_table(database, "ALLTYPES.DB",
                                      "Id INTEGER PRIMARY KEY AUTOINCREMENT, A VARCHAR(20) NOT NULL, "
                                      "B TEXT(7), C TEXT, D CHAR(3), E SMALLINT, F INTEGER, G INT, H WORD, "
                                      "I FLOAT, J REAL, K DOUBLE, L CURRENCY, M MONEY NOT NULL DEFAULT 0"),
            DBE_OK);
  // SQLite itself adds this column, after the engine made the file and before the cursor opens, so
  // the cursor describes it as the last column, number 14.
  db.exec("ALLTYPES.DB", "ALTER TABLE ALLTYPES ADD COLUMN N INTEGER GENERATED ALWAYS AS (F + 1) VIRTUAL");
  dbe_cursor *cursor = open("alltypes.db");
  // Rows stand in column order. Only text kinds have a size, and TEXT without a length counts as
  // 255. M is NOT NULL but not required, because its default fills the gap. Id and N are read
  // only.
  struct Expected {
    dbe_kind kind;
    int size, required, readOnly;
  } expected[] = {{DBE_KIND_AUTOINC, 0, 0, 1},  {DBE_KIND_STRING, 20, 1, 0},   {DBE_KIND_STRING, 7, 0, 0},
                  {DBE_KIND_STRING, 255, 0, 0}, {DBE_KIND_FIXEDCHAR, 3, 0, 0}, {DBE_KIND_SMALLINT, 0, 0, 0},
                  {DBE_KIND_INTEGER, 0, 0, 0},  {DBE_KIND_INTEGER, 0, 0, 0},   {DBE_KIND_WORD, 0, 0, 0},
                  {DBE_KIND_FLOAT, 0, 0, 0},    {DBE_KIND_FLOAT, 0, 0, 0},     {DBE_KIND_FLOAT, 0, 0, 0},
                  {DBE_KIND_CURRENCY, 0, 0, 0}, {DBE_KIND_CURRENCY, 0, 0, 0},  {DBE_KIND_INTEGER, 0, 0, 1}};
  // This has to stop the test on a mismatch, as the loop below indexes expected by the cursor's
  // own count.
  ASSERT_EQ(api.cursor_column_count(cursor), static_cast<int>(std::size(expected)));
  for (int i = 0; i < api.cursor_column_count(cursor); ++i) {
    dbe_column_info info{};
    ASSERT_EQ(api.cursor_column(cursor, i, &info), DBE_OK);
    EXPECT_EQ(info.kind, expected[i].kind) << info.name;
    EXPECT_EQ(info.size, expected[i].size) << info.name;
    EXPECT_EQ(info.required, expected[i].required) << info.name;
    EXPECT_EQ(info.read_only, expected[i].readOnly) << info.name;
  }
  // The engine gives the auto-increment value and the generated one.
  dbe_record *record = newRecord(cursor);
  // The seventh value goes to F, so the generated N must come out as 41 + 1 = 42.
  fill(cursor, record, {"NULL", "a", "NULL", "NULL", "NULL", "NULL", "41"});
  // The streamed text is evaluated only when the assertion fails, so contexts() is not indexed
  // after a success, when it may be empty.
  ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK) << contexts()[0];
  EXPECT_EQ(value(cursor, 0), "1");
  EXPECT_EQ(value(cursor, 14), "42");
}

TEST_F(Create, TableAndIndexAsTheProgramUsesThem) {
  ASSERT_EQ(api.database_create_table(database, "NALICH.DB",
                                      "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY"),
            DBE_OK);
  ASSERT_EQ(api.database_create_index(database, "nalich.db", "Naim", "Naim"), DBE_OK);
  EXPECT_EQ(api.database_create_table(database, "nalich.DB", "A INTEGER"), DBE_ERR_TABLE_EXISTS);
  // Letter case is ignored in the lookup, but the path comes back as the file is spelled on disk.
  EXPECT_STREQ(api.database_table_path(database, "Nalich.db"), db.file("NALICH.DB").c_str());
  EXPECT_EQ(api.database_table_path(database, "NAIM.DB"), nullptr);
  dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  ASSERT_TRUE(stock);
  // WAL mode is stored in the file, so a separate connection sees it too.
  EXPECT_EQ(SqliteFile(db.file("NALICH.DB")).scalar("PRAGMA journal_mode"), "wal");
}

TEST_F(Create, NamesAndDefinitionsThatCouldChangeTheStatementAreRefused) {
  struct Case {
    const char *table, *columns;
  } cases[] = {{"X\"; DROP TABLE Y; --.DB", "A INTEGER"},
               {"../ESCAPE.DB", "A INTEGER"},
               {"GOOD.DB", "A INTEGER); DROP TABLE Y; --"},
               {"GOOD.DB", "\"A\" INTEGER"},
               {"GOOD.DB", "A GEOMETRY"},
               {"GOOD.DB", "A INTEGER DEFAULT (random())"},
               {"GOOD.DB", "A INTEGER CHECK (A > 0)"},
               {"GOOD.DB", ""}};
  for (const auto &c : cases) {
    EXPECT_EQ(api.database_create_table(database, c.table, c.columns), DBE_ERR_BAD_DEFINITION)
        << c.table << " " << c.columns;
  }
  // If a refused definition had left the file, the create of GOOD below would fail with
  // DBE_ERR_TABLE_EXISTS.
  EXPECT_FALSE(std::filesystem::exists(db.file("GOOD.DB")));
  // A literal default is accepted, even with a doubled quote in it, while the expression default
  // above is refused.
  ASSERT_EQ(api.database_create_table(database, "GOOD", "A VARCHAR(5) DEFAULT 'it''s'"), DBE_OK);
  EXPECT_TRUE(std::filesystem::exists(db.file("GOOD.DB"))) << "the standard extension is added";
  EXPECT_EQ(api.database_create_index(database, "GOOD.DB", "I\"x", "A"), DBE_ERR_BAD_DEFINITION);
  EXPECT_EQ(api.database_create_index(database, "GOOD.DB", "I", "A); DROP TABLE GOOD; --"),
            DBE_ERR_BAD_DEFINITION);
  // A missing column is a fault of the definition; a missing file is reported as a missing table.
  EXPECT_EQ(api.database_create_index(database, "GOOD.DB", "I", "Missing"), DBE_ERR_BAD_DEFINITION);
  EXPECT_EQ(api.database_create_index(database, "NONE.DB", "I", "A"), DBE_ERR_TABLE_NOT_FOUND);
}
