// The kinds of columns other programs declare, made and read through the
// engine on every driver: each keeps what it is given and reads it back as
// the engine's value of its kind.
#include "tests/engine/support/StorageFixture.h"

namespace {

class KindsOnEveryDriver : public StorageFixture {};

TEST_P(KindsOnEveryDriver, EachKindStoresWhatItIsGivenAndReadsItBack) {
  create("KINDS", "Big BIGINT, Price DECIMAL(8,2), Plain NUMERIC, Day DATE, At TIME, "
                  "Stamp TIMESTAMP, Done BOOLEAN, Data BLOB");
  dbe_cursor *kinds = open("KINDS");
  ASSERT_TRUE(kinds);
  struct Expected {
    const char *name;
    dbe_kind kind;
    int precision, scale, readOnly;
  } columns[] = {{"Big", DBE_KIND_LARGEINT, 0, -1, 0},  {"Price", DBE_KIND_DECIMAL, 8, 2, 0},
                 {"Plain", DBE_KIND_DECIMAL, 0, -1, 0}, {"Day", DBE_KIND_DATE, 0, -1, 0},
                 {"At", DBE_KIND_TIME, 0, -1, 0},       {"Stamp", DBE_KIND_DATETIME, 0, -1, 0},
                 {"Done", DBE_KIND_BOOLEAN, 0, -1, 0},  {"Data", DBE_KIND_BLOB, 0, -1, 0}};
  ASSERT_EQ(api.cursor_column_count(kinds), 8);
  for (int i = 0; i < 8; ++i) {
    dbe_column_info info{};
    ASSERT_EQ(api.cursor_column(kinds, i, &info), DBE_OK);
    EXPECT_STREQ(info.name, columns[i].name);
    EXPECT_EQ(info.kind, columns[i].kind) << columns[i].name << " declared " << info.declared_type;
    EXPECT_EQ(info.precision, columns[i].precision) << columns[i].name;
    EXPECT_EQ(info.scale, columns[i].scale) << columns[i].name;
    EXPECT_EQ(info.read_only, columns[i].readOnly) << columns[i].name;
    EXPECT_STRNE(info.declared_type, "") << columns[i].name;
  }
  insert(kinds, {{"-9223372036854775808", "123456.78", "2.5", "2024-02-29", "23:59:59", "2024-03-05 13:45:00",
                  "1", "\x01\xff\\x"},
                 {"9223372036854775807", "-0.25", "12345678901234", "0001-01-01", "00:00:00",
                  "9999-12-31 23:59:59", "0", "NULL"}});
  EXPECT_EQ(all(kinds),
            (std::vector<std::string>{
                "-9223372036854775808|123456.78|2.5|2024-02-29|23:59:59|2024-03-05 13:45:00|1|\x01\xff\\x",
                "9223372036854775807|-0.25|12345678901234|0001-01-01|00:00:00|9999-12-31 23:59:59|0|NULL"}));
}

// Columns another program added, of types the engine has no kind for: their
// values come as the stored texts, and the engine says whether a text
// written there comes back as it was.
TEST_P(KindsOnEveryDriver, ColumnsOfOtherTypesGiveTheirStoredTextAndSayWhetherTextComesBackUnchanged) {
  create("OTHER", "Naim VARCHAR(20)");
  struct Added {
    const char *sqlite, *server; // the declared type on each driver
    const char *stored;          // an SQL literal another program stored
    const char *read;
    int textExact;
  } added[] = {
      {"CLOB", "json", "'как есть'", "как есть", 1}, // the server's text types are strings
      {"JSON", "json", "'{\"a\": 1}'", "{\"a\": 1}", 0},
      {"UUID", "uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", 0}};
  std::string columns, values;
  const size_t first = onServer() ? 1 : 0;
  for (size_t i = first; i < std::size(added); ++i) {
    const std::string name = "\"C" + std::to_string(i) + "\"";
    const std::string sql =
        "ALTER TABLE \"OTHER\" ADD COLUMN " + name + " " + (onServer() ? added[i].server : added[i].sqlite);
    if (onServer())
      server->exec(sql);
    else
      db.exec("OTHER.DB", sql);
    columns += ", " + name;
    values += std::string(", ") + added[i].stored;
  }
  const std::string insert = "INSERT INTO \"OTHER\" (\"Naim\"" + columns + ") VALUES ('x'" + values + ")";
  if (onServer())
    server->exec(insert);
  else
    db.exec("OTHER.DB", insert);
  dbe_cursor *other = open("OTHER");
  ASSERT_TRUE(other);
  for (size_t i = first; i < std::size(added); ++i) {
    const int column = static_cast<int>(i - first) + 1;
    dbe_column_info info{};
    ASSERT_EQ(api.cursor_column(other, column, &info), DBE_OK);
    EXPECT_EQ(info.kind, DBE_KIND_UNKNOWN) << info.declared_type;
    EXPECT_EQ(info.text_exact, added[i].textExact) << info.declared_type;
    EXPECT_EQ(value(other, column), added[i].read) << info.declared_type;
  }
}

SKLAD_ON_EVERY_DRIVER(KindsOnEveryDriver);

} // namespace
