// A restore into table files tells how far it is: the bytes of the backup's
// tables, each half done once copied and whole once checked, of all of them.
#include "tests/engine/support/EngineFixture.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <utility>

namespace {

using Told = std::vector<std::pair<std::int64_t, std::int64_t>>;

void remember(void *context, int64_t done, int64_t total) {
  static_cast<Told *>(context)->push_back({done, total});
}

class RestoreProgress : public EngineFixture {};

TEST_F(RestoreProgress, CountsTheBackupsBytesUpToTheirWhole) {
  db.createProducts();
  db.createStock();
  db.addProducts({"('Утюг', 1)", "('Чайник', 2)"});
  TempDir folder;
  dbe_database *backup = nullptr;
  ASSERT_EQ(api.database_open(engine, folder.path().c_str(), &backup), DBE_OK);
  std::int64_t bytes = 0;
  for (const char *table : {"NAIM.db", "NALICH.DB"}) {
    ASSERT_EQ(api.database_copy_table(database, table, backup), DBE_OK);
    bytes += static_cast<std::int64_t>(std::filesystem::file_size(folder / table));
  }

  Told told;
  ASSERT_EQ(api.database_set_progress(database, remember, &told), DBE_OK);
  const char *tables[] = {"NAIM.db", "NALICH.DB"};
  ASSERT_EQ(api.database_restore(database, backup, tables, 2), DBE_OK);
  ASSERT_EQ(told.size(), 4u) << "each table copied, then checked";
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].second, bytes);
    EXPECT_GT(told[i].first, i ? told[i - 1].first : 0) << i;
  }
  EXPECT_EQ(told.back().first, bytes);

  // Told nowhere once it is taken back.
  ASSERT_EQ(api.database_set_progress(database, nullptr, nullptr), DBE_OK);
  ASSERT_EQ(api.database_restore(database, backup, tables, 2), DBE_OK);
  EXPECT_EQ(told.size(), 4u);
  api.database_close(backup);
}

} // namespace
