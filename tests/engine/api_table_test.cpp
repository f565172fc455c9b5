// The C interface's table of calls, as a program that loads the engine gets it.
#include "dbengine.h"

#include <gtest/gtest.h>

#include <cstring>

// Each group of calls fills its own entries: none may be left out.
TEST(ApiTable, EveryEntryIsSet) {
  const dbe_api *api = dbe_get_api(DBE_API_VERSION);
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->version, DBE_API_VERSION);
  using Entry = void (*)();
  const auto *first = reinterpret_cast<const unsigned char *>(&api->engine_open);
  const auto *end = reinterpret_cast<const unsigned char *>(api) + sizeof(dbe_api);
  int number = 0;
  for (const unsigned char *at = first; at + sizeof(Entry) <= end; at += sizeof(Entry), ++number) {
    Entry entry = nullptr;
    std::memcpy(&entry, at, sizeof entry);
    EXPECT_NE(entry, nullptr) << "entry " << number << " after engine_open";
  }
  EXPECT_GT(number, 70);
  EXPECT_EQ(dbe_get_api(DBE_API_VERSION + 1), nullptr);
}
