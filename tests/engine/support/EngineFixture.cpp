#include "tests/engine/support/EngineFixture.h"

#include <cstdlib>
#include <vector>

namespace {
const dbe_api &engineApi() { return *dbe_get_api(DBE_API_VERSION); }

std::string valueText(const dbe_record *record, int column, dbe_kind kind) {
  dbe_value value{};
  EXPECT_EQ(engineApi().record_get(record, column, &value), DBE_OK);
  if (value.is_null)
    return "NULL";
  switch (kind) {
  case DBE_KIND_FLOAT:
  case DBE_KIND_CURRENCY: {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value.number);
    return buffer;
  }
  case DBE_KIND_SMALLINT:
  case DBE_KIND_INTEGER:
  case DBE_KIND_WORD:
  case DBE_KIND_AUTOINC:
  case DBE_KIND_LARGEINT:
  case DBE_KIND_BOOLEAN: return std::to_string(value.integer);
  default: return std::string(value.text, value.length);
  }
}
} // namespace

void EngineFixture::SetUp() {
  if (!db.skipReason().empty())
    GTEST_SKIP() << db.skipReason();
  ASSERT_EQ(api.engine_open(&engine), DBE_OK);
  ASSERT_EQ(api.database_open(engine, "FIRMA", &database), DBE_OK);
}

void EngineFixture::TearDown() {
  for (auto *record : records_)
    api.record_free(record);
  for (auto *cursor : cursors_)
    api.cursor_close(cursor);
  api.database_close(database);
  api.engine_close(engine);
}

dbe_cursor *EngineFixture::open(const char *table, dbe_open_mode mode, const char *index) {
  dbe_cursor *cursor = nullptr;
  int rc = api.cursor_open(database, table, mode, &cursor);
  EXPECT_EQ(rc, DBE_OK) << "open " << table;
  if (rc != DBE_OK)
    return nullptr;
  cursors_.push_back(cursor);
  if (index) {
    EXPECT_EQ(api.cursor_set_index(cursor, index), DBE_OK);
  }
  return cursor;
}

void EngineFixture::close(dbe_cursor *cursor) {
  std::erase(cursors_, cursor);
  api.cursor_close(cursor);
}

dbe_record *EngineFixture::newRecord(dbe_cursor *cursor) {
  dbe_record *record = nullptr;
  EXPECT_EQ(api.record_new(cursor, &record), DBE_OK);
  records_.push_back(record);
  return record;
}

std::string EngineFixture::text(dbe_cursor *cursor, const dbe_record *record) {
  std::string out;
  for (int i = 0; i < engineApi().cursor_column_count(cursor); ++i) {
    dbe_column_info info{};
    engineApi().cursor_column(cursor, i, &info);
    if (i)
      out += '|';
    out += valueText(record, i, info.kind);
  }
  return out;
}

std::string EngineFixture::value(dbe_cursor *cursor, int column) {
  dbe_record *record = newRecord(cursor);
  EXPECT_EQ(api.cursor_read(cursor, record), DBE_OK);
  dbe_column_info info{};
  api.cursor_column(cursor, column, &info);
  return valueText(record, column, info.kind);
}

std::string EngineFixture::current(dbe_cursor *cursor) {
  dbe_record *record = newRecord(cursor);
  int rc = api.cursor_read(cursor, record);
  return rc == DBE_OK ? text(cursor, record) : "<none>";
}

std::vector<std::string> EngineFixture::all(dbe_cursor *cursor) {
  std::vector<std::string> out;
  int found = 0;
  EXPECT_EQ(api.cursor_first(cursor, &found), DBE_OK);
  if (!found)
    return out;
  dbe_record *record = newRecord(cursor);
  int64_t moved = 1;
  while (moved == 1) {
    EXPECT_EQ(api.cursor_read(cursor, record), DBE_OK);
    out.push_back(text(cursor, record));
    EXPECT_EQ(api.cursor_move(cursor, 1, &moved), DBE_OK);
  }
  return out;
}

void EngineFixture::fill(dbe_cursor *cursor, dbe_record *record, const std::vector<std::string> &values) {
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    dbe_column_info info{};
    api.cursor_column(cursor, i, &info);
    dbe_value value{};
    value.is_null = values[i] == "NULL";
    value.text = values[i].c_str();
    value.length = values[i].size();
    if (!value.is_null && info.kind != DBE_KIND_STRING && info.kind != DBE_KIND_FIXEDCHAR) {
      value.integer = std::strtoll(values[i].c_str(), nullptr, 10);
      value.number = std::strtod(values[i].c_str(), nullptr);
    }
    EXPECT_EQ(api.record_set(record, i, &value), DBE_OK) << "column " << i;
  }
}

int64_t EngineFixture::number(dbe_cursor *cursor) {
  int64_t n = -1;
  EXPECT_EQ(api.cursor_number(cursor, &n), DBE_OK);
  return n;
}

int64_t EngineFixture::count(dbe_cursor *cursor) {
  int64_t n = -1;
  EXPECT_EQ(api.cursor_count(cursor, &n), DBE_OK);
  return n;
}

std::vector<std::string> EngineFixture::contexts() {
  std::vector<std::string> out;
  int code = 0, native = 0;
  const char *context = nullptr;
  for (int i = 1; api.error_entry(engine, i, &code, &native, &context) == DBE_OK; ++i)
    out.push_back(context);
  return out;
}
