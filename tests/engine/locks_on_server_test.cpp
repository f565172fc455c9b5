// Record locks on a server, where each is an advisory lock of the
// connection's session, which no rollback undoes: a lock whose round trip
// failed is not left held there, refusing the record to every other
// workstation until the program ends.
#include "tests/engine/support/OtherProgram.h"
#include "tests/engine/support/StorageFixture.h"

namespace {
class LocksOnServer : public StorageFixture {
protected:
  void SetUp() override {
    StorageFixture::SetUp();
    if (IsSkipped())
      return;
    create("NALICH", "Naim VARCHAR(20), Kolvo SMALLINT");
    stock = open("NALICH");
    insert(stock, {{"Молоко", "5"}});
    record = newRecord(stock);
  }
  dbe_cursor *stock = nullptr;
  dbe_record *record = nullptr;
};
} // namespace

// The lock is taken in the round trip of the record's read, whose statement,
// prepared by the lock before, fails once a column it reads is renamed.
TEST_P(LocksOnServer, ALockWhoseReadFailsIsReleased) {
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  ASSERT_EQ(api.cursor_unlock(stock), DBE_OK);
  server->exec("ALTER TABLE \"NALICH\" RENAME COLUMN \"Kolvo\" TO \"Qty\"");
  ASSERT_NE(api.cursor_lock(stock, record), DBE_OK);

  OtherProgram workstation("lock_holder", {target(), "NALICH", "-", "1"});
  EXPECT_EQ(workstation.readLine(), "locked");
}

// Refused the lock, the session holds none to release: it goes on as its own.
TEST_P(LocksOnServer, ALockRefusedWhileItsReadFailsLeavesTheSessionAsItWas) {
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  ASSERT_EQ(api.cursor_unlock(stock), DBE_OK);
  OtherProgram workstation("lock_holder", {target(), "NALICH", "-", "1"});
  ASSERT_EQ(workstation.readLine(), "locked");
  server->exec("ALTER TABLE \"NALICH\" RENAME COLUMN \"Kolvo\" TO \"Qty\"");
  ASSERT_NE(api.cursor_lock(stock, record), DBE_OK);
  EXPECT_NE(api.error_code(engine), DBE_ERR_SESSION_SHARED);

  workstation.kill();
  server->exec("ALTER TABLE \"NALICH\" RENAME COLUMN \"Qty\" TO \"Kolvo\"");
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_OK) << testing::PrintToString(contexts());
}

INSTANTIATE_TEST_SUITE_P(, LocksOnServer, ::testing::Values(std::string("postgresql")), driverName);
