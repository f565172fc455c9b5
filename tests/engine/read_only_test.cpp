#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/Immutable.h"

// A table that cannot be written: opening it for writing says so, opening
// it for reading works and every write is refused.
class ReadOnly : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    db.createStock();
    db.addStock({"('Сыр', 'Б', 2, 10.5)", "('Молоко', 'А', 1, 3)"});
  }
  void TearDown() override {
    EngineFixture::TearDown();
    for (const auto &path : immutable_)
      makeMutable(path);
  }
  bool freeze(const std::filesystem::path &path) {
    if (!makeImmutable(path))
      return false;
    immutable_.push_back(path);
    return true;
  }
  void expectReadOnlyButReadable() {
    dbe_cursor *cursor = nullptr;
    EXPECT_EQ(api.cursor_open(database, "NALICH.DB", DBE_OPEN_READ_WRITE, &cursor), DBE_ERR_READ_ONLY);
    EXPECT_EQ(cursor, nullptr);
    dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_ONLY, "Naim");
    ASSERT_TRUE(stock);
    EXPECT_TRUE(api.cursor_is_read_only(stock));
    EXPECT_EQ(all(stock), (std::vector<std::string>{"Молоко|А|1|3", "Сыр|Б|2|10.5"}));
    EXPECT_EQ(count(stock), 2);
    dbe_record *record = newRecord(stock);
    fill(stock, record, {"Хлеб", "В", "1", "1"});
    EXPECT_EQ(api.cursor_insert(stock, record), DBE_ERR_READ_ONLY);
    EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_READ_ONLY);
    EXPECT_EQ(api.cursor_delete(stock), DBE_ERR_READ_ONLY);
    EXPECT_EQ(count(stock), 2);
  }

private:
  std::vector<std::filesystem::path> immutable_;
};

TEST_F(ReadOnly, ImmutableFile) {
  if (!freeze(db.file("NALICH.DB")))
    GTEST_SKIP() << "chattr +i is not supported here";
  expectReadOnlyButReadable();
}

TEST_F(ReadOnly, ImmutableDirectoryWhereTheSideFilesCannotBeMade) {
  if (!freeze(db.directory()))
    GTEST_SKIP() << "chattr +i is not supported here";
  expectReadOnlyButReadable();
}
