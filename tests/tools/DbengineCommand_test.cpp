/*
 * Runs the built dbengine program as a separate process and checks its exit status, its two output
 * streams and what the table files then hold. A test works on the fixture's own database folder,
 * known to the program as the alias FIRMA. Records are mostly planted and read back through SQLite
 * directly, so an error in the program's import cannot be hidden by the same error in its export.
 * The tests expect status 0 for success, 1 for work that failed and 2 for a wrong command line,
 * with failures told on standard error behind "dbengine: ". Two parameterised suites repeat an
 * import over bad files and over files in other CSV dialects.
 */
#include "tests/support/SqliteFile.h"
#include "tests/support/TestDatabase.h"
#include "tests/tools/support/DbengineRun.h"

#include "data/FormatSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

#include <fstream>
#include <future>
#include <sstream>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Reads in binary mode, so that line ends are compared as they were written. A file that cannot be
// opened gives "", which then fails the comparison with the expected text.
std::string readFile(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// command is run on it. An existing file is overwritten.
void writeFile(const std::filesystem::path &file, const std::string &text) {
  std::ofstream(file, std::ios::binary) << text;
}

// GoogleTest makes a new fixture object for each test, so tables, aliases and files made in one
// test are not seen by the next.
class DbengineCommand : public testing::Test {
protected:
  ProgramResult run(const std::vector<std::string> &args) { return runDbengine(args); }
  // Ordered by rowid, which here is the order of insertion, so expected rows can be listed in the
  // order of the file. A NULL is given as the text "NULL".
  Rows stock() { return SqliteFile(db.file("NALICH.DB")).rows("SELECT * FROM NALICH ORDER BY rowid"); }

  TestDatabase db;
};

TEST_F(DbengineCommand, DescribesTheProgramsTables) {
  db.createProducts();
  db.createStock();
  db.addProducts({"('Молоко', 1)", "('Хлеб', 2)"});

  // The file is NAIM.db but is asked for as naim.db: the table must be found whatever the letter
  // case of its name.
  auto products = run({"describe", "FIRMA", "naim.db"});
  EXPECT_EQ(products.status, 0) << products.err;
  EXPECT_EQ(products.out, "Naim String 20 (VARCHAR(20)) required\n"
                          "NSklad SmallInt (SMALLINT)\n"
                          "index (primary key) (Naim) default unique\n"
                          "records 2\n");

  auto stock = run({"describe", "FIRMA", "NALICH.DB"});
  EXPECT_EQ(stock.status, 0) << stock.err;
  EXPECT_EQ(stock.out, "Naim String 20 (VARCHAR(20))\n"
                       "Model String 50 (VARCHAR(50))\n"
                       "Kolvo SmallInt (SMALLINT)\n"
                       "Zena Currency (CURRENCY)\n"
                       "index Naim (Naim)\n"
                       "records 0\n");
}

TEST_F(DbengineCommand, ImportedRecordsExportTheSame) {
  // The index option is written NAME=COLUMNS, so this makes an index called Naim on the column
  // Naim. It is no primary key, which decides the order of the export further down.
  auto created =
      run({"create", "FIRMA", "NALICH.DB",
           "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY", "--index", "Naim=Naim"});
  // An assertion rather than an expectation: without the table the remaining steps would only add
  // failures that say nothing new.
  ASSERT_EQ(created.status, 0) << created.err;

  // A byte-order mark, LF line ends, header names in other letter cases and
  // values that need quotes: commas, quotes, line breaks, Cyrillic.
  writeFile(db.directory() / "in.csv", "\xEF\xBB\xBFnaim,MODEL,kolvo,Zena\n"
                                       "Сыр,\"Российский, 45%\",12,310.5\n"
                                       "Масло,\"\"\"Вологодское\"\"\",-3,1234.56\n"
                                       "Молоко,\"пакет\nи бутылка\",32767,\n"
                                       "Кефир,,,0.1\n");
  auto imported = run({"import", "FIRMA", "NALICH.DB", (db.directory() / "in.csv").string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "");
  EXPECT_EQ(withoutDurations(imported.err), "4 records imported into NALICH.DB\n");

  // A blank value arrives as NULL in the text, the quantity and the price column alike, and
  // doubled quotes inside a quoted value arrive as single ones.
  EXPECT_EQ(stock(), (Rows{{"Сыр", "Российский, 45%", "12", "310.5"},
                           {"Масло", "\"Вологодское\"", "-3", "1234.56"},
                           {"Молоко", "пакет\nи бутылка", "32767", "NULL"},
                           {"Кефир", "NULL", "NULL", "0.1"}}));

  // Exported in the default order (rowid, as the table has no primary key).
  const std::string expected = "Naim,Model,Kolvo,Zena\r\n"
                               "Сыр,\"Российский, 45%\",12,310.5\r\n"
                               "Масло,\"\"\"Вологодское\"\"\",-3,1234.56\r\n"
                               "Молоко,\"пакет\nи бутылка\",32767,\r\n"
                               "Кефир,,,0.1\r\n";
  // Records now end in CR LF although the imported file had bare LF, while the LF inside the
  // quoted value stays as it was. The header takes the table's spelling of the columns, not that
  // of the imported file.
  auto toStdout = run({"export", "FIRMA", "NALICH.DB"});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, expected);
  EXPECT_EQ(toStdout.err, "") << "a filter's success is silent in a pipe";
  auto toFile = run({"export", "FIRMA", "NALICH.DB", (db.directory() / "out.csv").string()});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(withoutDurations(toFile.err),
            "4 records exported from NALICH.DB to " + (db.directory() / "out.csv").string() + "\n");
  EXPECT_EQ(readFile(db.directory() / "out.csv"), expected);

  // What was exported imports again as the same records.
  auto again = run({"import", "FIRMA", "NALICH.DB", (db.directory() / "out.csv").string()});
  EXPECT_EQ(again.status, 0) << again.err;
  // An import without options appends, so 4 records become 8, and the second four must equal the
  // first four.
  Rows twice = stock();
  ASSERT_EQ(twice.size(), 8u);
  EXPECT_EQ(Rows(twice.begin() + 4, twice.end()), Rows(twice.begin(), twice.begin() + 4));
}

// One column of every kind goes through CSV and back. The exported text is compared with the
// imported one as a whole, so the input has to be written exactly as the program writes it: CR LF,
// True and False, lower-case hexadecimal digits.
TEST_F(DbengineCommand, ColumnsOfEveryKindAreDescribedAndMovedInAndOutUnchanged) {
  auto created =
      run({"create", "FIRMA", "KINDS.DB",
           "Id INTEGER PRIMARY KEY, Big BIGINT, Price DECIMAL(8,2), Day DATE, At TIME, Stamp TIMESTAMP, "
           "Done BOOLEAN, Data BLOB"});
  ASSERT_EQ(created.status, 0) << created.err;
  db.exec("KINDS.DB",
          "ALTER TABLE KINDS ADD COLUMN Loose;"); // no type: only other programs make such columns
  auto described = run({"describe", "FIRMA", "KINDS.DB"});
  EXPECT_EQ(described.status, 0) << described.err;
  EXPECT_EQ(described.out, "Id AutoInc (INTEGER) read-only\n"
                           "Big LargeInt (BIGINT)\n"
                           "Price BCD (DECIMAL(8,2))\n"
                           "Day Date (DATE)\n"
                           "At Time (TIME)\n"
                           "Stamp DateTime (TIMESTAMP)\n"
                           "Done Boolean (BOOLEAN)\n"
                           "Data Blob (BLOB)\n"
                           "Loose String (no type)\n"
                           "index (primary key) (Id) default unique\n"
                           "records 0\n");

  // Every byte value, a NUL first, and bytes that are no UTF-8.
  std::string bytes;
  // The loop variable is an int because an unsigned char would wrap from 255 to 0 and never reach
  // 256.
  for (int b = 0; b < 256; ++b)
    bytes += static_cast<char>(b);
  std::string hex = "\\x";
  // Each byte becomes two digits, the high four bits first: 175 gives 10 and 15, so "af". The
  // bytes are taken as unsigned, because with a signed char those from 128 up would give a
  // negative index into the digits.
  for (unsigned char b : bytes) {
    const char *digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  // Record 1 has the smallest 64-bit integer, a leap day and the 256 bytes. Record 2 has False
  // where record 3 has a blank, so that false and NULL must stay apart on the way in and out.
  const std::string csv = "Id,Big,Price,Day,At,Stamp,Done,Data,Loose\r\n"
                          "1,-9223372036854775808,123456.78,2024-02-29,23:59:59,2024-03-05 13:45:00,True," +
                          hex +
                          ",как есть\r\n"
                          "2,,,,,,False,\\xff00,\r\n"
                          "3,,,,,,,,\r\n";
  writeFile(db.directory() / "in.csv", csv);
  auto imported = run({"import", "FIRMA", "KINDS.DB", (db.directory() / "in.csv").string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  SqliteFile file(db.file("KINDS.DB"));
  // "256blob" shows that the bytes themselves were stored: the text of the file, "\x" and two
  // digits for each byte, would be 514 characters long.
  EXPECT_EQ(file.scalar("SELECT length(Data) || typeof(Data) FROM KINDS WHERE Id = 1"), "256blob");
  // True is stored as 1. quote() puts the untyped column's value in SQL quotes, which shows that
  // it was stored as text.
  EXPECT_EQ(file.rows("SELECT Big, Price, Day, At, Stamp, Done, quote(Loose) FROM KINDS WHERE Id = 1"),
            (Rows{{"-9223372036854775808", "123456.78", "2024-02-29", "23:59:59", "2024-03-05 13:45:00", "1",
                   "'как есть'"}}));

  auto exported = run({"export", "FIRMA", "KINDS.DB"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, csv) << "byte for byte";
  // And what another program stored is read back as it stored it.
  file.exec("INSERT INTO KINDS (Id, Data) VALUES (4, X'000A0D22');");
  // The four bytes are a NUL, a line feed, a carriage return and a quote. Written raw they would
  // break the record apart; as hexadecimal digits they do not even need quoting.
  EXPECT_NE(run({"export", "FIRMA", "KINDS.DB"}).out.find("\r\n4,,,,,,,\\x000a0d22,\r\n"), std::string::npos);
}

// The records are added in the order Хлеб, Молоко, Анис and must come out sorted by Naim, so the
// order of insertion is not enough. Молоко has a NULL, written as nothing after the comma.
TEST_F(DbengineCommand, ExportFollowsThePrimaryKey) {
  db.createProducts();
  db.addProducts({"('Хлеб', 2)", "('Молоко', NULL)", "('Анис', 3)"});
  auto exported = run({"export", "FIRMA", "NAIM.db"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "Naim,NSklad\r\nАнис,3\r\nМолоко,\r\nХлеб,2\r\n");
}

// One file that must be refused. The name also becomes the end of the test's name, for which
// GoogleTest takes only letters, digits and underscores.
struct BadImport {
  const char *name;
  std::string csv;
  std::string where;   // the place the message names
  std::string message; // part of the message
};

// GoogleTest finds this by the argument's type and uses it to show the parameter; without it a
// failure would print the bytes of the struct.
void PrintTo(const BadImport &c, std::ostream *os) { *os << c.name; }

class DbengineBadImport : public DbengineCommand, public testing::WithParamInterface<BadImport> {};

TEST_P(DbengineBadImport, NamesTheLineAndImportsNothing) {
  db.createProducts();
  db.createStock();
  db.addStock({"('Хлеб', 'Бородинский', 5, 45.5)"});
  // Taken after a record was added, so the comparison at the end shows both that nothing was
  // imported and that the record already there survived.
  const Rows before = stock();
  writeFile(db.directory() / "bad.csv", GetParam().csv);

  auto result = run({"import", "FIRMA", "NALICH.DB", (db.directory() / "bad.csv").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  const std::string prefix = "dbengine: " + (db.directory() / "bad.csv").string() + " " + GetParam().where;
  // rfind with position 0 can only match at the very start, so this means "begins with". The place
  // has to follow the file's name directly.
  EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  // Exactly one line end means that the failure is told in a single line, even when the value at
  // fault came from a record with line breaks.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(stock(), before);
}

const std::string kHeader = "Naim,Model,Kolvo,Zena\n";
const std::string kGood = "Сыр,Российский,1,2.5\nМасло,\"Вологодское\nвесовое\",2,3\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DbengineBadImport,
    testing::Values(
        BadImport{"quantity_out_of_range", kHeader + kGood + "Кефир,1%,40000,1\n", "line 5, column Kolvo",
                  "40000 is not a valid value for field 'Kolvo'. The allowed range is -32768 to 32767"},
        BadImport{"text_for_a_quantity", kHeader + kGood + "Кефир,1%,много,1\n", "line 5, column Kolvo",
                  "'много' is not a valid integer value for field 'Kolvo'"},
        BadImport{"price_with_a_comma", kHeader + kGood + "Кефир,1%,1,\"1,5\"\n", "line 5, column Zena",
                  "'1,5' is not a valid floating point value for field 'Zena'"},
        BadImport{"name_longer_than_its_column", kHeader + kGood + "Кисломолочный продукт,1%,1,1\n",
                  "line 5, column Naim",
                  "'Кисломолочный продукт' is longer than the 20 characters of field 'Naim'"},
        BadImport{"not_utf8", kHeader + kGood + "Кефир,\xCA\xE5\xF4\xE8\xF0,1,1\n", "line 5, column Model",
                  "not UTF-8"},
        BadImport{"too_few_values", kHeader + kGood + "Кефир,1%,1\n", "line 5", "3 values"},
        BadImport{"unclosed_quote", kHeader + kGood + "Кефир,\"1%,1,1\n", "line 5", "not closed"},
        BadImport{"unknown_column", "Naim,Model,Weight\n", "line 1", "Weight"},
        BadImport{"last_of_many_rows", kHeader + kGood + kGood + kGood + "Кефир,1%,1,дорого\n",
                  "line 11, column Zena", "'дорого'"}),
    [](const auto &info) { return info.param.name; });

TEST_F(DbengineCommand, ImportRefusesBlankRequiredValuesAndKeyViolations) {
  db.createProducts();
  db.addProducts({"('Хлеб', 2)"});
  writeFile(db.directory() / "blank.csv", "Naim,NSklad\nМолоко,1\n,2\n");
  auto blank = run({"import", "FIRMA", "NAIM.db", (db.directory() / "blank.csv").string()});
  EXPECT_EQ(blank.status, 1);
  EXPECT_NE(blank.err.find("line 3: Field 'Naim' must have a value"), std::string::npos) << blank.err;

  writeFile(db.directory() / "twice.csv", "Naim,NSklad\nМолоко,1\nХлеб,3\n");
  auto twice = run({"import", "FIRMA", "NAIM.db", (db.directory() / "twice.csv").string()});
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("twice.csv line 3: "), std::string::npos) << twice.err;

  // Молоко is in neither import's result: the sound record before the faulty one must not stay
  // either.
  EXPECT_EQ(SqliteFile(db.file("NAIM.db")).rows("SELECT * FROM NAIM"), (Rows{{"Хлеб", "2"}}));
}

TEST_F(DbengineCommand, MissingAliasOrTableFailsWithOneClearLine) {
  db.createProducts();
  // Each command line has NOSUCH in the part that does not exist, so one check can ask that the
  // message names the culprit. These are well-formed commands, hence status 1 and not 2.
  for (const auto &args :
       std::vector<std::vector<std::string>>{{"describe", "NOSUCH", "NAIM.db"},
                                             {"export", "NOSUCH", "NAIM.db"},
                                             {"describe", "FIRMA", "NOSUCH.DB"},
                                             {"alias", "NOSUCH"},
                                             {"import", "FIRMA", "NAIM.db", "/NOSUCH.csv"}}) {
    auto result = run(args);
    EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("dbengine: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("NOSUCH"), std::string::npos) << result.err;
  }
}

// A wrong command line is told in one line: what is wrong and how the
// command is written; --help and --version answer on standard output.
TEST_F(DbengineCommand, WrongArgumentsGetOneLine) {
  // The messages are compared whole, so a change to a command's options or usage text has to be
  // made here too.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "dbengine: no command given; see dbengine --help\n"},
      {{"drop", "FIRMA"}, "dbengine: unknown command 'drop'; see dbengine --help\n"},
      {{"describe", "FIRMA"}, "dbengine: missing arguments; usage: dbengine describe ALIAS TABLE\n"},
      {{"import", "FIRMA", "NAIM.db"},
       "dbengine: missing arguments; usage: dbengine import [--delimiter ,|;|tab] [--decimal ,|--locale] "
       "[--replace|--update] ALIAS TABLE FILE.csv|-\n"},
      {{"export", "--delimiter", "|", "FIRMA", "NAIM.db"},
       "dbengine: --delimiter is ',', ';' or tab, not '|'; usage: dbengine export [--delimiter ,|;|tab] "
       "[--decimal ,] "
       "ALIAS TABLE [FILE.csv|-]\n"},
      {{"alias", "--remove"},
       "dbengine: missing arguments; usage: dbengine alias NAME [DIRECTORY|URI] | --list | "
       "--remove NAME\n"},
  };
  for (const Case &c : cases) {
    auto result = run(c.args);
    EXPECT_EQ(result.status, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  auto help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: dbengine init NAME [--demo]\n", 0), 0u) << help.out;
  // Asked after a command's name, --help prints the usage of that command alone.
  auto importHelp = run({"import", "--help"});
  EXPECT_EQ(importHelp.status, 0);
  EXPECT_EQ(importHelp.out,
            "usage: dbengine import [--delimiter ,|;|tab] [--decimal ,|--locale] [--replace|--update] "
            "ALIAS TABLE FILE.csv|-\n");
  auto version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("dbengine (Sklad) ", 0), 0u) << version.out;
}

// The columns asked for differ from those of the table in place, so a create that replaced or
// altered it would show in the record read back.
TEST_F(DbengineCommand, CreateRefusesAnExistingTableAndKeepsIt) {
  db.createProducts();
  db.addProducts({"('Хлеб', 2)"});
  auto result = run({"create", "FIRMA", "NAIM.db", "Naim VARCHAR(10)"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("dbengine: ", 0), 0u) << result.err;
  EXPECT_EQ(SqliteFile(db.file("NAIM.db")).rows("SELECT * FROM NAIM"), (Rows{{"Хлеб", "2"}}));
}

// The three bad lists are an unknown column, an unknown one after a good one, and an empty name
// after a trailing comma. The table's own columns are sound in each, so the file must be absent
// even though only its index is at fault.
TEST_F(DbengineCommand, CreateWithABadIndexLeavesNoTable) {
  for (const char *columns : {"NoSuchColumn", "A,NoSuchColumn", "A,"}) {
    auto result =
        run({"create", "FIRMA", "T.db", "A INTEGER, B SMALLINT", "--index", std::string("I=") + columns});
    EXPECT_EQ(result.status, 1) << columns;
    EXPECT_EQ(result.err.rfind("dbengine: ", 0), 0u) << result.err;
    EXPECT_FALSE(std::filesystem::exists(db.file("T.db"))) << columns;
  }
  // Index columns are matched without regard to letter case and to the space after the comma. They
  // are kept in the order given and shown in the table's spelling: "b, a" becomes (B, A).
  auto made = run({"create", "FIRMA", "T.db", "A INTEGER, B SMALLINT", "--index", "I=b, a"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(run({"describe", "FIRMA", "T.db"}).out,
            "A Integer (INTEGER)\nB SmallInt (SMALLINT)\nindex I (B, A)\nrecords 0\n");
}

TEST_F(DbengineCommand, AliasIsDefinedAndShown) {
  TempDir other;
  // The slash at the end is dropped when the directory is stored, as the output below shows, and
  // the alias defined as LAGER is found as lager.
  auto defined = run({"alias", "LAGER", other.path().string() + "/"});
  EXPECT_EQ(defined.status, 0) << defined.err;
  auto shown = run({"alias", "lager"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, other.path().string() + "\n");
  // The alias already there stays.
  EXPECT_EQ(run({"alias", "FIRMA"}).out, db.directory().string() + "\n");
}

// Another program keeps the table open with commits still in its log.
TEST_F(DbengineCommand, ExportRefusesTheFilesOfTheTableByAnyNameAndLosesNothing) {
  db.createStock();
  for (int i = 0; i < 50; ++i)
    db.addStock({"('Товар " + std::to_string(i) + "', 'м', 1, 1)"});
  // This connection stays open to the end of the test. SQLite removes the log when the last
  // connection closes, so without it the two records added next would be moved into the table file
  // and there would be no log to protect.
  SqliteFile holder(db.file("NALICH.DB"));
  holder.exec("PRAGMA journal_mode=WAL; SELECT count(*) FROM NALICH;");
  // The temporary connection closes at the end of this statement, but it is not the last one, so
  // its commits may remain in the log.
  SqliteFile(db.file("NALICH.DB"))
      .exec("INSERT INTO NALICH VALUES ('Новый 1', 'н', 2, 2);"
            "INSERT INTO NALICH VALUES ('Новый 2', 'н', 2, 2);");
  ASSERT_TRUE(std::filesystem::exists(db.file("NALICH.DB-wal")));
  TempDir other;
  std::filesystem::create_symlink(db.file("NALICH.DB"), other / "link.csv");
  std::filesystem::create_directory_symlink(db.directory(), other / "FIRMA");
  // A hard link has neither the table's name nor a link to follow. Only the identity of the file
  // itself shows that it is the table's log.
  std::filesystem::create_hard_link(db.file("NALICH.DB-wal"), other / "hard.csv");
  // The table file, the files SQLite and the program keep beside it, and the same files by way of
  // a link to the file, a link to the folder and a hard link.
  const std::string targets[] = {
      db.file("NALICH.DB").string(),     db.file("NALICH.DB-wal").string(),
      db.file("NALICH.DB-shm").string(), db.file("NALICH.DB.lck").string(),
      (other / "link.csv").string(),     (other / "FIRMA" / "NALICH.DB-wal").string(),
      (other / "hard.csv").string()};
  for (const std::string &target : targets) {
    auto result = run({"export", "FIRMA", "NALICH.DB", target});
    EXPECT_EQ(result.status, 1) << target;
    EXPECT_NE(result.err.find("is a file of the table"), std::string::npos) << result.err;
  }
  // Removed so that only the two symbolic links are left to be counted below.
  std::filesystem::remove(other / "hard.csv");
  EXPECT_EQ(holder.scalar("PRAGMA integrity_check"), "ok");
  // 50 records were added at first and 2 through the second connection. Had an export overwritten
  // the log, those last 2 would be the ones at risk.
  EXPECT_EQ(holder.scalar("SELECT count(*) FROM NALICH"), "52");
  EXPECT_TRUE(std::filesystem::is_symlink(other / "link.csv"));
  // A temporary file left by a refused export would have a name that does not begin with the
  // table's.
  for (const auto &entry : std::filesystem::directory_iterator(db.directory()))
    EXPECT_EQ(entry.path().filename().string().rfind("NALICH.DB", 0), 0u) << "left over: " << entry.path();
  // The empty braces make a default directory_iterator, which is the end of any folder. The two
  // entries are link.csv and FIRMA.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other.path()), {}), 2)
      << "no temporary file is left";
}

// The export is given the link and must write to the file behind it. Replacing the link itself, or
// putting a new file with default permissions in the old one's place, would each fail one of the
// checks.
TEST_F(DbengineCommand, ExportReplacesTheFileWholeKeepingItsModeAndLink) {
  db.createProducts();
  db.addProducts({"('Хлеб', 2)"});
  TempDir out;
  writeFile(out / "old.csv", "old text");
  // 0640 is not what a new file gets under the usual umask, so finding it afterwards means it was
  // carried over.
  std::filesystem::permissions(out / "old.csv", std::filesystem::perms(0640));
  std::filesystem::create_symlink(out / "old.csv", out / "link.csv");
  auto result = run({"export", "FIRMA", "NAIM.db", (out / "link.csv").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_symlink(out / "link.csv"));
  EXPECT_EQ(readFile(out / "old.csv"), "Naim,NSklad\r\nХлеб,2\r\n");
  EXPECT_EQ(std::filesystem::status(out / "old.csv").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 2)
      << "no temporary file is left";
}

TEST_F(DbengineCommand, AliasesAreListedAndRemoved) {
  TempDir other;
  ASSERT_EQ(run({"alias", "Lager", other.path().string()}).status, 0);
  auto listed = run({"alias", "--list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::string file = db.configFile().string();
  // A line has the alias, its directory and the configuration file that defines it, with tabs
  // between them. The name is listed as it was first written, Lager, although the removal below
  // finds it as LAGER and repeats the caller's spelling.
  EXPECT_EQ(listed.out, "FIRMA\t" + db.directory().string() + "\t" + file + "\nLager\t" +
                            other.path().string() + "\t" + file + "\n");

  auto removed = run({"alias", "--remove", "LAGER"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "alias LAGER removed from " + file + "\n");
  EXPECT_EQ(run({"alias", "--list"}).out, "FIRMA\t" + db.directory().string() + "\t" + file + "\n");

  // A second removal is a failure, not a silent success, and its message adds the file that was
  // searched.
  auto again = run({"alias", "--remove", "LAGER"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "dbengine: Unknown database. Alias: LAGER. File: " + file + "\n");
  // The same mistake in the same words wherever it is made.
  EXPECT_EQ(run({"alias", "LAGER"}).err, "dbengine: Unknown database. Alias: LAGER\n");
  EXPECT_EQ(run({"describe", "LAGER", "NAIM.db"}).err, "dbengine: Unknown database. Alias: LAGER\n");
}

TEST_F(DbengineCommand, ARelativeDirectoryIsStoredAbsoluteWithAMessageAndAUriAsItIs) {
  TempDir work;
  std::filesystem::create_directories(work / "stock");
  // The shell is needed to give the program a known current directory. Its $0 is the folder and $1
  // the program, passed as arguments so that neither path has to be quoted in the script. With
  // exec the program takes the shell's place, and the status is its own.
  auto relative = runProgram({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" alias REL stock/",
                              work.path().string(), builtProgram("dbengine").string()});
  EXPECT_EQ(relative.status, 0) << relative.err;
  EXPECT_EQ(relative.err,
            "dbengine: stock/ is a relative directory; stored as " + (work / "stock").string() + "\n");
  EXPECT_EQ(run({"alias", "REL"}).out, (work / "stock").string() + "\n");

  // The port and the option behind the question mark must come back unchanged, and no message
  // about a relative directory may appear, though a URI does not begin with a slash.
  const std::string uri = "postgresql://clerk@localhost:5432/firma?connect_timeout=5";
  auto server = run({"alias", "PG", uri});
  EXPECT_EQ(server.status, 0) << server.err;
  EXPECT_EQ(server.err, "");
  EXPECT_EQ(run({"alias", "PG"}).out, uri + "\n");
}

// An alias to a server over the network that does not ask libpq to verify
// the server is defined as asked, with a warning that says what it risks,
// told again each time it is shown or listed; one that stays on this
// machine or asks for verify-full gets none.
TEST_F(DbengineCommand, AnAliasWhoseServerTrafficCanBeReadOnTheWayIsKeptWithAWarning) {
  // Encryption alone is not enough: require does not check who the server is, and verify-ca does
  // not check its host name. Where hostaddr is given, libpq connects to that address, so it
  // decides over the host's name, in both directions. Of several hosts only the one that is not
  // local is named, and the brackets around an IPv6 address are left out.
  struct Case {
    const char *uri;
    const char *remote; // the hosts named in the warning; nullptr: no warning
  } cases[] = {
      {"postgresql://stock@db.example/firma", "db.example"},
      {"postgresql://stock@db.example/firma?sslmode=require", "db.example"},
      {"postgresql://stock@db.example/firma?sslmode=verify-ca&sslrootcert=/etc/firma/ca.crt", "db.example"},
      {"postgresql://db1.example,localhost:5433/firma?target_session_attrs=read-write", "db1.example"},
      {"postgresql://localhost/firma?hostaddr=192.0.2.7", "192.0.2.7"},
      {"postgresql://[2001:db8::5]/firma?sslmode=disable", "2001:db8::5"},
      {"postgresql://stock@db.example/firma?sslmode=verify-full", nullptr},
      {"postgresql://db1.example,db2.example/firma?sslmode=verify-full&sslrootcert=/etc/firma/ca.crt",
       nullptr},
      {"postgresql:///firma?host=/run/postgresql", nullptr},
      {"postgresql:///firma", nullptr},
      {"postgresql://localhost:5433/firma", nullptr},
      {"postgresql://127.0.0.1/firma", nullptr},
      {"postgresql://[::1]/firma", nullptr},
      {"postgresql://db.example/firma?hostaddr=127.0.0.1", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.uri);
    // The same alias is defined again in each round, so a definition also replaces the one before
    // it.
    auto defined = run({"alias", "NET", c.uri});
    ASSERT_EQ(defined.status, 0) << defined.err;
    auto shown = run({"alias", "NET"});
    EXPECT_EQ(shown.out, std::string(c.uri) + "\n") << "stored as given";
    auto listed = run({"alias", "--list"});
    if (!c.remote) {
      EXPECT_EQ(defined.err, "");
      EXPECT_EQ(shown.err, "");
      EXPECT_EQ(listed.err, "");
      continue;
    }
    const std::string warning = "dbengine: warning: alias NET: the connection to " + std::string(c.remote) +
                                " goes over the network without sslmode=verify-full";
    // The definition, the showing and the listing are held to the same three checks: the warning
    // comes first, says what can happen, and takes one line.
    for (const ProgramResult *result : {&defined, &shown, &listed}) {
      EXPECT_EQ(result->err.rfind(warning, 0), 0u) << result->err;
      EXPECT_NE(result->err.find("its traffic can be read or changed on the way"), std::string::npos)
          << result->err;
      EXPECT_EQ(std::count(result->err.begin(), result->err.end(), '\n'), 1) << result->err;
    }
  }
}

// Programs that define aliases at the same time lose none of them: each
// rewrites the file under the lock from what the one before it wrote.
TEST_F(DbengineCommand, AliasesDefinedAtTheSameTimeAreAllKept) {
  constexpr int kRounds = 50, kWriters = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::future<ProgramResult>> writers;
    for (int w = 0; w < kWriters; ++w) {
      // Names such as R0W3 are different in every round and writer, so a definition that got lost
      // leaves the list one line short.
      const std::string name = "R" + std::to_string(round) + "W" + std::to_string(w);
      // The launch policy forces a thread for each writer; a deferred call would run only at
      // get(), one after another, and nothing would be concurrent. The name is captured by value,
      // as the loop's variable is gone before the thread has to be done with it.
      writers.push_back(std::async(std::launch::async, [this, name] {
        return run({"alias", name, db.directory().string() + "/" + name});
      }));
    }
    // The round is waited for before the next one starts, so at most four programs compete for the
    // file at a time.
    for (auto &writer : writers) {
      auto result = writer.get();
      ASSERT_EQ(result.status, 0) << result.err;
    }
  }
  auto listed = run({"alias", "--list"}).out;
  // 50 rounds of 4 writers give 200 aliases, and FIRMA, defined before them, makes 201 lines.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), kRounds * kWriters + 1) << listed;
  EXPECT_NE(listed.find("FIRMA\t"), std::string::npos);
}

// Two programs create the same table at once: one makes it, the other is
// told it exists, and the table is there, whole.
TEST_F(DbengineCommand, CreatesAtTheSameTimeLeaveOneWholeTable) {
  constexpr int kRounds = 50;
  // A new table name in each round gives the two programs a fresh race every time; a table left
  // from an earlier round would make both of them fail.
  for (int round = 0; round < kRounds; ++round) {
    const std::string table = "T" + std::to_string(round) + ".DB";
    std::vector<std::future<ProgramResult>> creators;
    for (int c = 0; c < 2; ++c)
      creators.push_back(std::async(std::launch::async, [this, table] {
        return run({"create", "FIRMA", table, "A INTEGER, B VARCHAR(10)", "--index", "B=B"});
      }));
    // Which of the two wins does not matter. The loser must fail for the one accepted reason, and
    // the count must be exactly 1: 0 would mean that they hindered each other, 2 that one replaced
    // the other's table.
    int made = 0;
    for (auto &creator : creators) {
      auto result = creator.get();
      if (result.status == 0)
        ++made;
      else
        EXPECT_NE(result.err.find("Table already exists"), std::string::npos) << result.err;
    }
    ASSERT_EQ(made, 1) << table;
    auto described = run({"describe", "FIRMA", table});
    ASSERT_EQ(described.status, 0) << described.err;
    // The index and the record count are asked for because a table seen half made could have its
    // columns and still lack its index.
    ASSERT_NE(described.out.find("index B (B)\nrecords 0\n"), std::string::npos) << described.out;
  }
  // A name with a leading dot is the mark of a file still being made, so none may remain once all
  // the creates have ended.
  for (const auto &entry : std::filesystem::directory_iterator(db.directory()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "left over: " << entry.path();
}

// Files other programs wrote (tests/tools/fixtures/make-fixtures.py, with
// Python's csv module), as spreadsheets write them. (Named by the build, not
// by __FILE__: a compiler cache may make that relative to another folder.)
const std::filesystem::path kFixtures = SKLAD_TOOLS_FIXTURES;
// The one expected result for the sound fixture files: they differ in delimiter and decimal mark
// but hold the same three records. The second has a CR LF inside its quotes, which must be kept,
// and the third a blank model, read as NULL.
const Rows kFixtureStock{{"Утюг", "Philips \"Azur\", белый", "3", "2990.5"},
                         {"Чайник", "две строки\r\nвторая", "12", "1499"},
                         {"Пылесос", "NULL", "1", "12990"}};

// The first string of a parameter is the fixture file's name, and any others are options for the
// import.
class DbengineImportDialect : public DbengineCommand,
                              public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(DbengineImportDialect, ReadsTheFileAsItsProgramWroteIt) {
  db.createStock();
  std::vector<std::string> args{"import"};
  // Everything after the file's name is put between the command and the alias, as in the usage
  // text.
  args.insert(args.end(), GetParam().begin() + 1, GetParam().end());
  args.insert(args.end(), {"FIRMA", "NALICH.DB", (kFixtures / GetParam()[0]).string()});
  auto result = run(args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(withoutDurations(result.err), "3 records imported into NALICH.DB\n");
  EXPECT_EQ(stock(), kFixtureStock);
}

// The tab file is read with and without --delimiter, and so is the semicolon file, so the
// delimiter must be recognised from the file itself. The decimal comma is not recognised that way
// and is given both times.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DbengineImportDialect,
    testing::Values(std::vector<std::string>{"stock-excel.csv"},
                    std::vector<std::string>{"stock-excel-tab.csv"},
                    std::vector<std::string>{"stock-excel-tab.csv", "--delimiter", "tab"},
                    std::vector<std::string>{"stock-semicolon.csv", "--decimal", ","},
                    std::vector<std::string>{"stock-semicolon.csv", "--delimiter", ";", "--decimal", ","}));

// The failure is placed in the column Zena, which shows that the semicolons were recognised and
// only the price was refused. Guessing the mark could change amounts without notice, so the import
// has to stop instead.
TEST_F(DbengineCommand, ADecimalCommaNeedsToBeAskedFor) {
  db.createStock();
  auto result = run({"import", "FIRMA", "NALICH.DB", (kFixtures / "stock-semicolon.csv").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("line 2, column Zena"), std::string::npos) << result.err;
  EXPECT_EQ(stock(), Rows{});
}

// Every number of a file takes its decimal mark, a fixed-point amount as well
// as a floating-point one: read with it, and written with it.
TEST_F(DbengineCommand, AFixedPointColumnTakesAndGivesTheDecimalComma) {
  auto created = run({"create", "FIRMA", "SUMS.DB", "Amount DECIMAL(8,2), Real FLOAT, Count INTEGER"});
  ASSERT_EQ(created.status, 0) << created.err;
  // The spaces inside 1 234,50 and 1 000 group digits and are dropped on reading, in the integer
  // column too.
  writeFile(db.directory() / "in.csv", "Amount;Real;Count\r\n1 234,50;1,5;7\r\n-0,25;2;1 000\r\n");
  auto imported = run({"import", "--decimal", ",", "FIRMA", "SUMS.DB", (db.directory() / "in.csv").string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // SQLite gives a floating-point 2 as "2.0", while the export below writes it as 2.
  EXPECT_EQ(SqliteFile(db.file("SUMS.DB")).rows("SELECT Amount, Real, Count FROM SUMS ORDER BY rowid"),
            (Rows{{"1234.5", "1.5", "7"}, {"-0.25", "2.0", "1000"}}));
  // Numbers are written without grouping or trailing zeros, so 1 234,50 comes back as 1234,5. With
  // a semicolon as delimiter the decimal commas need no quotes.
  auto exported = run({"export", "--delimiter", ";", "--decimal", ",", "FIRMA", "SUMS.DB"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "Amount;Real;Count\r\n1234,5;1,5;7\r\n-0,25;2;1000\r\n");
}

TEST_F(DbengineCommand, ReplaceAndUpdateLeaveTheTableAsAsked) {
  db.createStock();
  db.addStock({"('Старый', 'a', 1, 1.5)", "('Утюг', 'b', 2, 2.5)"});
  const std::string file = (kFixtures / "stock-excel.csv").string();
  // One of the old records is called Утюг, like one in the file. Nothing is matched here: both old
  // records go, and the summary counts them.
  auto replaced = run({"import", "--replace", "FIRMA", "NALICH.DB", file});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(withoutDurations(replaced.err), "3 records imported into NALICH.DB in place of its 2 records\n");
  EXPECT_EQ(stock(), kFixtureStock);

  // Update matches by the default index: the products' key Naim.
  db.createProducts();
  db.addProducts({"('Утюг', 1)", "('Хлеб', 2)"});
  writeFile(db.directory() / "products.csv", "Naim,NSklad\r\nУтюг,7\r\nЧайник,3\r\n");
  // Утюг is in the table and gets the new value, Чайник is not and is added, and Хлеб, which the
  // file does not mention, stays as it was. That is where the summary's one imported and one
  // updated come from.
  auto updated = run({"import", "--update", "FIRMA", "NAIM.db", (db.directory() / "products.csv").string()});
  ASSERT_EQ(updated.status, 0) << updated.err;
  EXPECT_EQ(withoutDurations(updated.err), "1 record imported into NAIM.db, 1 record updated\n");
  EXPECT_EQ(SqliteFile(db.file("NAIM.db")).rows("SELECT * FROM NAIM ORDER BY Naim"),
            (Rows{{"Утюг", "7"}, {"Хлеб", "2"}, {"Чайник", "3"}}));

  // Without a key there is nothing to match by.
  auto keyless = run({"import", "--update", "FIRMA", "NALICH.DB", file});
  EXPECT_EQ(keyless.status, 1);
  EXPECT_EQ(keyless.err, "dbengine: --update matches records by the table's key, and NALICH.DB has none\n");
}

TEST_F(DbengineCommand, ABadRecordLeavesTheTableAsItWasWhateverTheMode) {
  db.createStock();
  db.createProducts();
  db.addStock({"('Старый', 'a', 1, 1.5)"});
  db.addProducts({"('Утюг', 1)"});
  writeFile(db.directory() / "bad-products.csv", "Naim,NSklad\nУтюг,7\nЧайник,много\n");
  const Rows stockBefore = stock();
  const std::string badStock = (kFixtures / "stock-bad-last.csv").string();
  // With --replace there is more to lose than the new records: the old ones have to be there again
  // after the failure, so emptying the table and filling it must succeed or fail together.
  struct Case {
    std::vector<std::string> args;
    std::string place; // the record after a quoted line break is on line 5
  } cases[] = {{{"import", "FIRMA", "NALICH.DB", badStock}, " line 5, column Kolvo: "},
               {{"import", "--replace", "FIRMA", "NALICH.DB", badStock}, " line 5, column Kolvo: "},
               {{"import", "--update", "FIRMA", "NAIM.db", (db.directory() / "bad-products.csv").string()},
                " line 3, column NSklad: "}};
  for (const Case &c : cases) {
    auto result = run(c.args);
    EXPECT_EQ(result.status, 1) << testing::PrintToString(c.args);
    EXPECT_NE(result.err.find(c.place), std::string::npos) << result.err;
    // Both tables are compared after every command, including the one that the command did not
    // name.
    EXPECT_EQ(stock(), stockBefore);
    EXPECT_EQ(SqliteFile(db.file("NAIM.db")).rows("SELECT * FROM NAIM"), (Rows{{"Утюг", "1"}}));
  }
}

// What the window shows under a user's regional formats imports back with --locale.
TEST_F(DbengineCommand, TheLocalesOwnNumberAndMoneyTextsImportWithLocale) {
  // Copied into a string because the pointer setlocale returns may be overwritten by its next
  // call.
  const std::string kept = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
    GTEST_SKIP() << "the locale ru_RU.UTF-8 is not installed (scripts/install-deps.sh makes it)";
  const TFormatSettings russian = TFormatSettings::fromLocale();
  // Put back at once, so that the rest of the test runs in the locale it began with. The settings
  // read meanwhile are kept in their own object.
  std::setlocale(LC_ALL, kept.c_str());
  const std::string price = russian.formatCurrency(9990.5); // "9 990,50 ₽"
  // Makes sure that the price really has the currency sign in it; without one the import would not
  // be tried on a money text at all.
  ASSERT_NE(price.find(russian.currencyString), std::string::npos) << price;

  db.createStock();
  // The texts are built from the locale's own separator and money format, so the test follows the
  // installed locale data. The quantity is 1, the separator and 200, read as 1200.
  writeFile(db.directory() / "shown.csv", "Naim;Kolvo;Zena\nУтюг;1" + russian.thousandSeparator + "200;" +
                                              price + "\nЧайник;3;" + russian.formatCurrency(-12.25) + "\n");
  // Only the program that is run gets this locale, through its environment; the test process has
  // already gone back to its own.
  const std::map<std::string, std::string> environment{{"LC_ALL", "ru_RU.UTF-8"}};
  auto plain =
      runDbengine({"import", "FIRMA", "NALICH.DB", (db.directory() / "shown.csv").string()}, environment);
  EXPECT_EQ(plain.status, 1) << "without --locale the texts are refused";
  auto result = runDbengine(
      {"import", "--locale", "FIRMA", "NALICH.DB", (db.directory() / "shown.csv").string()}, environment);
  ASSERT_EQ(result.status, 0) << result.err;
  // Exactly two records also means that the refused attempt without --locale left none behind.
  EXPECT_EQ(stock(), (Rows{{"Утюг", "NULL", "1200", "9990.5"}, {"Чайник", "NULL", "3", "-12.25"}}));
}

TEST_F(DbengineCommand, ADashIsStandardInputAndOutput) {
  db.createStock();
  const std::string dbengine = builtProgram("dbengine").string();
  // The shell is there for the redirection. Its $0 is the program and $1 the file, and exec makes
  // the status the program's own.
  auto imported = runProgram({"/bin/sh", "-c", "exec \"$0\" import FIRMA NALICH.DB - < \"$1\"", dbengine,
                              (kFixtures / "stock-semicolon.csv").string()});
  // The semicolon file has decimal commas: refused without --decimal, so read once more with it.
  EXPECT_EQ(imported.status, 1);
  // With no file name to give, the message calls the source "standard input" and still counts its
  // lines.
  EXPECT_NE(imported.err.find("standard input line 2"), std::string::npos) << imported.err;
  imported = runProgram({"/bin/sh", "-c", "exec \"$0\" import --decimal , FIRMA NALICH.DB - < \"$1\"",
                         dbengine, (kFixtures / "stock-semicolon.csv").string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // Three records and no more: the first, refused import left nothing in the table.
  EXPECT_EQ(stock(), kFixtureStock);

  auto exported = run({"export", "--delimiter", ";", "--decimal", ",", "FIRMA", "NALICH.DB", "-"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The first model is quoted for the quotes inside it, which are doubled; its comma is no
  // delimiter here. The second is quoted for its line break.
  EXPECT_EQ(exported.out, "Naim;Model;Kolvo;Zena\r\n"
                          "Утюг;\"Philips \"\"Azur\"\", белый\";3;2990,5\r\n"
                          "Чайник;\"две строки\r\nвторая\";12;1499\r\n"
                          "Пылесос;;1;12990\r\n");
}

// SQLite stores a text in a SMALLINT column when it cannot be read as a number. The export must
// pass it on as it is, neither failing nor leaving the value blank.
TEST_F(DbengineCommand, ExportKeepsATextAnotherProgramStoredInANumberColumn) {
  db.createProducts();
  db.addProducts({"('Чайник', 'третий')", "('Утюг', 2)"});
  TempDir out;
  auto result = run({"export", "FIRMA", "NAIM.db", (out / "naim.csv").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(out / "naim.csv"), "Naim,NSklad\r\nУтюг,2\r\nЧайник,третий\r\n");
}

TEST_F(DbengineCommand, AnImportFailureShowsOnlyTheStartOfAHugeValue) {
  db.createProducts();
  // 5 << 20 is 5 * 1048576 = 5242880 bytes, the size the message must name.
  const std::string huge(5 << 20, 'x');
  // The huge value is put first in the text column, where it is too long, and then in the number
  // column, where it is no number, since the two are refused for different reasons.
  for (const std::string &record : {huge + ",1", "Хлеб," + huge}) {
    writeFile(db.directory() / "in.csv", "Naim,NSklad\nМолоко,1\n" + record + "\n");
    auto result = run({"import", "FIRMA", "NAIM.db", (db.directory() / "in.csv").string()});
    EXPECT_EQ(result.status, 1);
    // The limit leaves room for the file's path, the place and the start of the value. What a
    // failing check prints is cut to 400 bytes as well, so that it does not flood the log.
    EXPECT_LT(result.err.size(), 400u) << result.err.substr(0, 400);
    EXPECT_NE(result.err.find("line 3"), std::string::npos) << result.err.substr(0, 400);
    EXPECT_NE(result.err.find(std::string(40, 'x') + "... (5242880 bytes)"), std::string::npos)
        << result.err.substr(0, 400);
  }
  EXPECT_EQ(SqliteFile(db.file("NAIM.db")).scalar("SELECT count(*) FROM NAIM"), "0");
}

} // namespace
