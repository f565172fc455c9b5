#include "tests/engine/support/StorageFixture.h"

void StorageFixture::SetUp() {
  if (!onServer()) {
    target_ = db.directory().string();
    EngineFixture::SetUp();
    return;
  }
  server = std::make_unique<ServerSchema>();
  if (!server->missing().empty())
    GTEST_SKIP() << server->missing();
  target_ = server->uri();
  ASSERT_EQ(api.engine_open(&engine), DBE_OK);
  ASSERT_EQ(api.database_open(engine, target_.c_str(), &database), DBE_OK)
      << (contexts().empty() ? "" : contexts().back());
}

void StorageFixture::create(const char *table, const char *columns, const std::vector<std::string> &indexes) {
  ASSERT_EQ(api.database_create_table(database, table, columns), DBE_OK)
      << testing::PrintToString(contexts());
  for (const auto &index : indexes) {
    auto colon = index.find(':');
    ASSERT_EQ(api.database_create_index(database, table, index.substr(0, colon).c_str(),
                                        index.substr(colon + 1).c_str()),
              DBE_OK)
        << testing::PrintToString(contexts());
  }
}

void StorageFixture::insert(dbe_cursor *cursor, const std::vector<std::vector<std::string>> &rows) {
  dbe_record *record = newRecord(cursor);
  for (const auto &row : rows) {
    api.record_clear(record);
    fill(cursor, record, row);
    ASSERT_EQ(api.cursor_insert(cursor, record), DBE_OK) << testing::PrintToString(contexts());
  }
}

std::string driverName(const ::testing::TestParamInfo<std::string> &info) { return info.param; }
