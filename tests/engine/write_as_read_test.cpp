// A record is changed or deleted only as it was read, and on a server the
// comparison travels in the write itself. Values another program stored,
// which the engine reads in its own way (a padded text, an empty one, a
// number of another type, a normalised document), count as read and stay
// as stored; a change by another program of any column between the read
// and the write refuses the write.
#include "tests/engine/support/StorageFixture.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {
class WriteAsRead : public StorageFixture {
protected:
  void SetUp() override {
    StorageFixture::SetUp();
    if (IsSkipped())
      return;
    create("KINDS", "Naim VARCHAR(20), Code CHAR(5), Note VARCHAR(20), Qty INTEGER, Price CURRENCY, "
                    "Cost DECIMAL(12,2), Day DATE, Stamp TIMESTAMP, Done BOOLEAN, Data BLOB");
    server->exec(
        "ALTER TABLE \"KINDS\" ADD COLUMN \"Ratio\" real, ADD COLUMN \"Doc\" jsonb, "
        "ADD COLUMN \"Plain\" numeric, ADD COLUMN \"Wide\" double precision, ADD COLUMN \"Host\" inet");
  }
  // The record as another program stores it.
  void storeTheRecord() {
    server->exec(
        "DELETE FROM \"KINDS\"; INSERT INTO \"KINDS\" (\"Naim\", \"Code\", \"Note\", \"Qty\", "
        "\"Price\", \"Cost\", \"Day\", \"Stamp\", \"Done\", \"Data\", \"Ratio\", \"Doc\", \"Plain\", "
        "\"Wide\", \"Host\") VALUES ('a', 'ab', '', 5, 0.1::float8 + 0.2::float8, 12.5, '2024-02-29', "
        "'2024-03-05 13:45:00.123456', true, '\\x'::bytea, 1.1, '{\"b\": 2,   \"a\": 1}', "
        "12345678901234567890.123456789, 'NaN', '10.0.0.1')");
  }
  // Every column but the name, as the server keeps them.
  std::string othersStored() {
    return server->scalar(
        "SELECT row(\"Code\", \"Note\", \"Qty\", \"Price\", \"Cost\", \"Day\", \"Stamp\", "
        "\"Done\", \"Data\", \"Ratio\", \"Doc\", \"Plain\", \"Wide\", \"Host\")::text FROM \"KINDS\"");
  }
  void setName(dbe_record *record, const char *name) {
    dbe_value value{};
    value.text = name;
    value.length = std::strlen(name);
    ASSERT_EQ(api.record_set(record, 0, &value), DBE_OK);
  }
};
} // namespace

TEST_P(WriteAsRead, ValuesAnotherProgramStoredCountAsReadAndStayAsStored) {
  storeTheRecord();
  const std::string stored = othersStored();
  dbe_cursor *kinds = open("KINDS");
  dbe_record *record = newRecord(kinds);
  // As the last move read it, the lock taken for the write alone; then under the lock of an edit.
  ASSERT_EQ(api.cursor_read(kinds, record), DBE_OK);
  setName(record, "b");
  EXPECT_EQ(api.cursor_modify(kinds, record), DBE_OK) << testing::PrintToString(contexts());
  ASSERT_EQ(api.cursor_lock(kinds, record), DBE_OK);
  setName(record, "c");
  EXPECT_EQ(api.cursor_modify(kinds, record), DBE_OK) << testing::PrintToString(contexts());
  EXPECT_EQ(server->scalar("SELECT \"Naim\" FROM \"KINDS\""), "c");
  EXPECT_EQ(othersStored(), stored);
  EXPECT_EQ(api.cursor_delete(kinds), DBE_OK) << testing::PrintToString(contexts());
  EXPECT_EQ(server->scalar("SELECT count(*) FROM \"KINDS\""), "0");
}

TEST_P(WriteAsRead, AChangeByAnotherProgramOfAnyColumnRefusesTheWriteAndTheDelete) {
  struct Case {
    const char *column, *value; // what another program stores between the read and the write
    bool refused;
  } cases[] = {
      {"Code", "'abc'", true},
      {"Note", "'x'", true},
      {"Note", "NULL", false}, // an empty text reads blank, as NULL does
      {"Qty", "NULL", true},
      {"Price", "0.3", true},
      {"Cost", "12.51", true},
      {"Day", "'2024-03-01'", true},
      {"Stamp", "'2024-03-05 13:45:01'", true},
      {"Done", "false", true},
      {"Data", "'\\x00'::bytea", true},
      {"Data", "NULL", false}, // no bytes read blank, as NULL does
      {"Ratio", "1.1000001", true},
      {"Doc", "'{\"a\": 1, \"b\": 3}'", true},
      {"Doc", "'{\"a\": 1, \"b\": 2}'", false}, // the same document, as the server keeps it
      {"Plain", "12345678901234567890.123456788", true},
      {"Wide", "1", true},
      {"Host", "'10.0.0.2'", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.value);
    storeTheRecord();
    dbe_cursor *kinds = open("KINDS");
    dbe_record *record = newRecord(kinds);
    ASSERT_EQ(api.cursor_read(kinds, record), DBE_OK);
    server->exec(std::string("UPDATE \"KINDS\" SET \"") + c.column + "\" = " + c.value);
    setName(record, "b");
    const dbe_result expected = c.refused ? DBE_ERR_RECORD_NOT_FOUND : DBE_OK;
    EXPECT_EQ(api.cursor_modify(kinds, record), expected) << testing::PrintToString(contexts());
    EXPECT_EQ(server->scalar("SELECT \"Naim\" FROM \"KINDS\""), c.refused ? "a" : "b");
    if (c.refused) {
      EXPECT_EQ(api.cursor_delete(kinds), DBE_ERR_RECORD_NOT_FOUND);
      EXPECT_EQ(server->scalar("SELECT count(*) FROM \"KINDS\""), "1");
    }
    close(kinds);
  }
}

// A column whose text is no number of the server's (money, "$12.50") cannot
// be compared as the engine reads it: its table reads the record again
// before the write, one round trip more, and refuses the same changes.
TEST_P(WriteAsRead, ATableWhoseColumnCannotBeComparedInTheWriteReadsTheRecordFirst) {
  create("PRICES", "Naim VARCHAR(20)");
  server->exec("ALTER TABLE \"PRICES\" ADD COLUMN \"Amount\" money");
  struct Case {
    const char *changed; // by another program between the read and the write, or none
    dbe_result told;
  } cases[] = {{nullptr, DBE_OK}, {"UPDATE \"PRICES\" SET \"Naim\" = 'z'", DBE_ERR_RECORD_NOT_FOUND}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.changed ? c.changed : "unchanged");
    server->exec("DELETE FROM \"PRICES\"; INSERT INTO \"PRICES\" (\"Naim\", \"Amount\") VALUES ('a', 12.5)");
    dbe_cursor *prices = open("PRICES");
    dbe_record *record = newRecord(prices);
    ASSERT_EQ(api.cursor_read(prices, record), DBE_OK);
    if (c.changed)
      server->exec(c.changed);
    setName(record, "b");
    const unsigned long long before = dbe_postgresql_round_trips();
    EXPECT_EQ(api.cursor_modify(prices, record), c.told) << testing::PrintToString(contexts());
    if (c.told == DBE_OK) { // the read, the write with the lock, the commit with the record read back
      EXPECT_EQ(dbe_postgresql_round_trips() - before, 3u);
    }
    close(prices);
  }
}

// A write outside an edit takes the record's lock in its own transaction,
// in its round trip: a lock another program holds for a moment (its own
// write) is waited out, as an edit's lock waits it out, and the write is
// done once.
TEST_P(WriteAsRead, AWriteTakesTheRecordsLockInItsTransactionAndWaitsOutAnotherProgramsMoment) {
  storeTheRecord();
  dbe_cursor *kinds = open("KINDS");
  dbe_record *record = newRecord(kinds);
  ASSERT_EQ(api.cursor_read(kinds, record), DBE_OK);
  const std::string key = "('\"KINDS\"'::regclass::oid::int4, (SELECT \"dbe$id\" FROM \"KINDS\")::int4)";
  std::thread holder([&] {
    server->exec("SELECT pg_advisory_lock" + key + "; SELECT pg_sleep(0.1); SELECT pg_advisory_unlock" + key);
  });
  const std::string held =
      "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 2 AND "
      "classid = '\"KINDS\"'::regclass::oid AND objid = (SELECT \"dbe$id\" FROM \"KINDS\")::oid";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (server->scalar(held) == "0" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  setName(record, "b");
  EXPECT_EQ(api.cursor_modify(kinds, record), DBE_OK) << testing::PrintToString(contexts());
  holder.join();
  EXPECT_EQ(server->rows("SELECT \"Naim\" FROM \"KINDS\""), (std::vector<std::vector<std::string>>{{"b"}}));
  EXPECT_EQ(server->scalar(held), "0") << "the lock ends with the write";
}

INSTANTIATE_TEST_SUITE_P(, WriteAsRead, ::testing::Values(std::string("postgresql")), driverName);
