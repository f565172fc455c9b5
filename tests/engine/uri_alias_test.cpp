// Aliases that name a server database by its URI: stored as they are, never
// with a password, and a password in a file others can read refused.
#include "dbengine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

class UriAliases : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("DBENGINE_CONFIG", file().c_str(), 1);
    std::ofstream(file()) << "";
  }
  void TearDown() override {
    if (engine)
      api.engine_close(engine);
    unsetenv("DBENGINE_CONFIG");
  }
  std::filesystem::path file() const { return home / "aliases.conf"; }
  dbe_engine *started() {
    if (engine)
      api.engine_close(engine);
    engine = nullptr;
    EXPECT_EQ(api.engine_open(&engine), DBE_OK);
    return engine;
  }
  std::string lastContext() {
    const char *context = "";
    int code = 0, native = 0, count = 0;
    while (api.error_entry(engine, count + 1, &code, &native, &context) == DBE_OK)
      ++count;
    return count ? context : "";
  }

  TempDir home;
  const dbe_api &api = *dbe_get_api(DBE_API_VERSION);
  dbe_engine *engine = nullptr;
};

TEST_F(UriAliases, AUriIsStoredUnchangedAndAPasswordNever) {
  struct Case {
    const char *target;
    int result;
  } cases[] = {
      {"postgresql://stock@db.example:5432/firma?sslmode=require", DBE_OK},
      {"postgres:///sklad?host=/run/postgresql", DBE_OK},
      {"postgresql://stock:secret@db.example/firma", DBE_ERR_CONFIG},
      {"postgresql:///firma?user=stock&password=secret", DBE_ERR_CONFIG},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_EQ(api.alias_set(started(), "NET", c.target), c.result);
    const char *stored = api.alias_target(started(), "NET");
    if (c.result == DBE_OK) {
      ASSERT_NE(stored, nullptr);
      EXPECT_STREQ(stored, c.target);
    } else {
      EXPECT_TRUE(stored == nullptr || std::string(stored).find("secret") == std::string::npos);
    }
  }
  std::ifstream in(file());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST_F(UriAliases, APasswordInAFileOthersCanReadIsRefused) {
  // Written by hand: the engine never writes one. The host is a folder with
  // no server in it, so a connection, when tried, fails at once.
  std::ofstream(file()) << "NET=postgresql://stock:secret@/firma?host=" << (home / "nothing").string()
                        << "\n";
  ::chmod(file().c_str(), 0644);
  dbe_database *database = nullptr;
  EXPECT_EQ(api.database_open(started(), "NET", &database), DBE_ERR_CONFIG);
  EXPECT_NE(lastContext().find("other users can read"), std::string::npos) << lastContext();

  ::chmod(file().c_str(), 0600);
  EXPECT_EQ(api.database_open(started(), "NET", &database), DBE_ERR_SERVER_LOST)
      << "readable by its owner alone, the alias is used";
  EXPECT_NE(lastContext().find("nothing"), std::string::npos) << "libpq's own text: " << lastContext();
  EXPECT_EQ(database, nullptr);
}
