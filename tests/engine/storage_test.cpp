// The behaviour every storage driver owes the engine, run once per driver:
// orders with ties and blanks, locate, another program's changes and locks,
// two workstations posting to one table.
#include "tests/engine/support/OtherProgram.h"
#include "tests/engine/support/StorageFixture.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace {
const char *kStockColumns = "Naim VARCHAR(20), Model VARCHAR(50), Kolvo SMALLINT, Zena CURRENCY";
const char *kProductColumns = "Naim VARCHAR(20) NOT NULL PRIMARY KEY, NSklad SMALLINT";

// One record as the test expects to find it. kolvo is the number of its insertion, so it serves
// both as identity and as the last sort key that settles ties.
struct Goods {
  std::string naim; // "NULL" for blank
  std::string model;
  int kolvo;
};
} // namespace

class Storage : public StorageFixture {
protected:
  // 150 records of few names, with ties, blanks and Cyrillic in both letter cases.
  std::vector<Goods> fillGoods() {
    // Each index is given as its name, a colon and its columns. The second index begins with the
    // same column as the first, so the two orders differ only among records of equal name.
    create("GOODS", "Naim VARCHAR(20), Model VARCHAR(20), Kolvo INTEGER",
           {"Naim:Naim", "NaimModel:Naim, Model"});
    // Сыр stands here twice and gets 30 of the 150 records, every other entry 15. The case pairs
    // show whether a driver sorts by bytes or by the rules of some language.
    const char *names[] = {"Сыр", "сыр", "NULL", "Молоко", "Яблоко", "apple", "Apple", "ёж", "Ёлка", "Сыр"};
    std::vector<Goods> goods;
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 150; ++i) {
      // Every sixth record has a blank model, 25 in all. The step of 7 spreads the names: records
      // 0, 1, 2, 3 take entries 0, 7, 4, 1.
      Goods g{names[(i * 7) % 10], i % 6 == 0 ? "NULL" : "m" + std::to_string(i % 4), i};
      goods.push_back(g);
      rows.push_back({g.naim, g.model, std::to_string(g.kolvo)});
    }
    dbe_cursor *cursor = open("GOODS");
    insert(cursor, rows);
    close(cursor);
    return goods;
  }

  // Kolvo in the order of an index: blanks first, text by its UTF-8 bytes,
  // ties in the order of insertion.
  static std::vector<int> expectedOrder(std::vector<Goods> goods, bool byModel) {
    auto key = [&](const Goods &g) {
      // The flag before the text puts blanks first, since false sorts before true. std::string
      // compares bytes as unsigned, which gives Apple, apple, Ёлка, Молоко, Сыр, Яблоко, сыр, ёж.
      auto part = [](const std::string &s) { return std::make_pair(s != "NULL", s == "NULL" ? "" : s); };
      // For the order by name alone the model part is the same for all records, so equal names go
      // straight on to kolvo.
      return std::make_tuple(part(g.naim), byModel ? part(g.model) : std::make_pair(false, std::string()),
                             g.kolvo);
    };
    // kolvo differs in every record, so no two keys are equal and an unstable sort still has only
    // one result.
    std::sort(goods.begin(), goods.end(), [&](const Goods &a, const Goods &b) { return key(a) < key(b); });
    std::vector<int> order;
    for (const auto &g : goods)
      order.push_back(g.kolvo);
    return order;
  }
};

TEST_P(Storage, MovesNumbersAndPagesFollowEveryOrder) {
  auto goods = fillGoods();
  struct Case {
    const char *index;
    bool byModel;
  } cases[] = {{"Naim", false}, {"NaimModel", true}};
  // The steps run past both ends. The position goes 0, 1, 2, 9, 69, 66, 68, 28, then +400 stops at
  // 149, and after one step back -1000 stops at 0.
  const int64_t steps[] = {1, 1, 7, 60, -3, 2, -40, 400, -1, -1000, 5, 1};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    auto expected = expectedOrder(goods, c.byModel);
    dbe_cursor *cursor = open("goods", DBE_OPEN_READ_WRITE, c.index);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(api.cursor_first(cursor, nullptr), DBE_OK);
    int64_t at = 0, size = static_cast<int64_t>(expected.size());
    for (int64_t step : steps) {
      // A move that is too long ends on the first or last record and reports the distance really
      // gone: +400 from 28 gives moved = 121.
      int64_t target = std::clamp<int64_t>(at + step, 0, size - 1);
      int64_t moved = 0;
      ASSERT_EQ(api.cursor_move(cursor, step, &moved), DBE_OK);
      EXPECT_EQ(moved, target - at) << "step " << step;
      at = target;
      EXPECT_EQ(value(cursor, 2), std::to_string(expected[at])) << "after step " << step;
      EXPECT_EQ(number(cursor), at + 1);
    }
    // The last jump must be the one to size, because the fetch below starts from the last record.
    for (int64_t n : {int64_t(1), int64_t(77), size}) {
      int found = 0;
      ASSERT_EQ(api.cursor_goto_number(cursor, n, &found), DBE_OK);
      EXPECT_EQ(value(cursor, 2), std::to_string(expected[n - 1]));
    }
    std::vector<dbe_record *> page;
    for (int i = 0; i < 10; ++i)
      page.push_back(newRecord(cursor));
    int fetched = 0;
    ASSERT_EQ(api.cursor_fetch(cursor, -1, 10, page.data(), &fetched), DBE_OK);
    ASSERT_EQ(fetched, 10);
    for (int i = 0; i < 10; ++i) {
      dbe_value kolvo{};
      api.record_get(page[i], 2, &kolvo);
      // The current record is not part of the page. From number 150 going back, page[0] holds
      // expected[148] and page[9] holds expected[139].
      EXPECT_EQ(kolvo.integer, expected[size - 2 - i]);
    }
    auto walked = all(cursor);
    ASSERT_EQ(walked.size(), expected.size());
    EXPECT_EQ(count(cursor), size);
  }
}

TEST_P(Storage, LocateFindsCyrillicPrefixesIgnoringCaseWithAndWithoutTheIndex) {
  // The records come in a fixed order of insertion, on which the last column of the cases relies.
  auto goods = fillGoods();
  struct Case {
    const char *prefix;
    const char *firstByNaim;      // in the byte order of the texts
    // The columns differ where letter case decides. Ёлка sorts before ёж by bytes, but ёж is
    // record 1 and Ёлка record 4; likewise apple is record 5 and Apple record 8.
    const char *firstByInsertion; // without an index
  } cases[] = {{"сы", "Сыр", "Сыр"}, {"СЫР", "Сыр", "Сыр"},     {"ё", "Ёлка", "ёж"},
               {"ЁЖ", "ёж", "ёж"},   {"APP", "Apple", "apple"}, {"мол", "Молоко", "Молоко"}};
  // The cast gives both list entries the same type, without which the compiler could not deduce
  // the type of the list.
  for (const char *index : {"Naim", static_cast<const char *>(nullptr)}) {
    dbe_cursor *cursor = open("GOODS", DBE_OPEN_READ_WRITE, index);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.prefix) + (index ? " on Naim" : " without index"));
      int found = 0;
      ASSERT_EQ(api.cursor_locate(cursor, 0, c.prefix, DBE_LOCATE_PREFIX_NOCASE, &found), DBE_OK);
      ASSERT_TRUE(found);
      EXPECT_EQ(value(cursor, 0), index ? c.firstByNaim : c.firstByInsertion);
    }
    // Starts as 1, so the 0 expected below must have been written by the call.
    int found = 1;
    ASSERT_EQ(api.cursor_locate(cursor, 0, "Хлеб", DBE_LOCATE_PREFIX_NOCASE, &found), DBE_OK);
    EXPECT_FALSE(found);
    ASSERT_EQ(api.cursor_locate(cursor, 2, "42", DBE_LOCATE_EXACT, &found), DBE_OK);
    ASSERT_TRUE(found) << "a number column is searched by its value";
    EXPECT_EQ(value(cursor, 2), "42");
    // Text that cannot be a number is an ordinary miss: the call succeeds and only found says that
    // nothing matched.
    ASSERT_EQ(api.cursor_locate(cursor, 2, "сорок", DBE_LOCATE_EXACT, &found), DBE_OK);
    EXPECT_FALSE(found) << "a word is no number";
  }
}

TEST_P(Storage, KindsRequiredFieldsAndKeysAreTheSameOnEveryDriver) {
  create("NAIM", kProductColumns);
  create("NALICH", "Naim VARCHAR(20), Model CHAR(5), Kolvo WORD, Zena CURRENCY, Ves FLOAT, N INTEGER");
  // The table is created as NALICH and opened in lower case with a file extension; each driver
  // must take both for the same table.
  dbe_cursor *stock = open("nalich.db");
  dbe_column_info info{};
  ASSERT_EQ(api.cursor_column_count(stock), 6) << "no hidden column shows";
  const dbe_kind kinds[] = {DBE_KIND_STRING,   DBE_KIND_FIXEDCHAR, DBE_KIND_WORD,
                            DBE_KIND_CURRENCY, DBE_KIND_FLOAT,     DBE_KIND_INTEGER};
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(api.cursor_column(stock, i, &info), DBE_OK);
    EXPECT_EQ(info.kind, kinds[i]) << info.name;
  }
  api.cursor_column(stock, 1, &info);
  EXPECT_EQ(info.size, 5);
  // 65535 is the largest value of an unsigned 16-bit field and would come back negative if a
  // driver stored it as signed. 0.1 has no exact binary form, so it tests the way back to text.
  insert(stock, {{"Сыр", "ab", "65535", "10.25", "0.1", "-7"}});
  EXPECT_EQ(current(stock), "Сыр|ab|65535|10.25|0.1|-7") << "a fixed text comes back without padding";

  dbe_cursor *products = open("NAIM");
  ASSERT_EQ(api.cursor_column(products, 0, &info), DBE_OK);
  EXPECT_TRUE(info.required);
  ASSERT_EQ(api.cursor_index_count(products), 1);
  dbe_index_info index{};
  ASSERT_EQ(api.cursor_index(products, 0, &index), DBE_OK);
  EXPECT_TRUE(index.is_default);
  insert(products, {{"Сыр", "1"}});
  dbe_record *record = newRecord(products);
  fill(products, record, {"Сыр", "2"});
  // A repeated key and a missing required field must give different codes, although both break the
  // same primary key column.
  EXPECT_EQ(api.cursor_insert(products, record), DBE_ERR_KEY_VIOLATION);
  fill(products, record, {"NULL", "2"});
  EXPECT_EQ(api.cursor_insert(products, record), DBE_ERR_REQUIRED);
  // Neither of the refused inserts may leave a record behind.
  EXPECT_EQ(count(products), 1);
  // Table names ignore case here too: naim collides with NAIM.
  EXPECT_EQ(api.database_create_table(database, "naim", kProductColumns), DBE_ERR_TABLE_EXISTS);
  EXPECT_NE(api.database_table_path(database, "Naim.DB"), nullptr);
  EXPECT_EQ(api.database_table_path(database, "NOSUCH"), nullptr);
}

TEST_P(Storage, AnotherConnectionsChangesAreSeenAtTheNextRead) {
  create("NALICH", kStockColumns, {"Naim:Naim"});
  dbe_cursor *stock = open("NALICH", DBE_OPEN_READ_WRITE, "Naim");
  insert(stock, {{"Б", "b", "1", "1"}, {"Г", "g", "1", "1"}});
  ASSERT_EQ(api.cursor_first(stock, nullptr), DBE_OK);
  // Count and number are asked before the other write, so that an answer kept from this moment
  // would show up as wrong below.
  EXPECT_EQ(count(stock), 2);
  EXPECT_EQ(number(stock), 1);

  // Another program: an engine of its own, so another connection or file handle.
  dbe_engine *otherEngine = nullptr;
  dbe_database *otherDatabase = nullptr;
  dbe_cursor *other = nullptr;
  ASSERT_EQ(api.engine_open(&otherEngine), DBE_OK);
  ASSERT_EQ(api.database_open(otherEngine, target().c_str(), &otherDatabase), DBE_OK);
  ASSERT_EQ(api.cursor_open(otherDatabase, "NALICH", DBE_OPEN_READ_WRITE, &other), DBE_OK);
  dbe_record *record = nullptr;
  ASSERT_EQ(api.record_new(other, &record), DBE_OK);
  // А sorts before Б, so this insert shifts the record the first cursor stands on without touching
  // it.
  fill(other, record, {"А", "a", "1", "1"});
  ASSERT_EQ(api.cursor_insert(other, record), DBE_OK);

  EXPECT_EQ(count(stock), 3);
  EXPECT_EQ(number(stock), 2) << "Б now stands second";
  int64_t moved = 0;
  // One step back must land on the new record, which did not exist when this cursor was placed.
  ASSERT_EQ(api.cursor_move(stock, -1, &moved), DBE_OK);
  EXPECT_EQ(value(stock, 0), "А");
  // Released in the reverse order of opening: record, cursor, database, engine.
  api.record_free(record);
  api.cursor_close(other);
  api.database_close(otherDatabase);
  api.engine_close(otherEngine);
}

TEST_P(Storage, AnotherProcesssRecordLockRefusesUntilTheProcessIsKilled) {
  create("NALICH", kStockColumns, {"Naim:Naim"});
  dbe_cursor *stock = open("NALICH", DBE_OPEN_READ_WRITE, "Naim");
  insert(stock, {{"А", "a", "1", "1"}, {"Б", "b", "2", "2"}, {"В", "v", "3", "3"}});
  int found = 0;
  ASSERT_EQ(api.cursor_goto_number(stock, 2, &found), DBE_OK);
  dbe_record *record = newRecord(stock);

  OtherProgram holder("lock_holder", {target(), "NALICH", "Naim", "2"});
  // readLine waits for the other process to report its lock. Without this the attempt below could
  // come first and succeed.
  ASSERT_EQ(holder.readLine(), "locked");
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_ERR_RECORD_LOCKED);
  // A lock held elsewhere does not stop reading, and this fills the record that the modify below
  // tries to store.
  ASSERT_EQ(api.cursor_read(stock, record), DBE_OK);
  EXPECT_EQ(api.cursor_modify(stock, record), DBE_ERR_RECORD_LOCKED);
  EXPECT_EQ(api.cursor_delete(stock), DBE_ERR_RECORD_LOCKED);
  // Only record 2 is held, so the same cursor can lock number 3. It then gives that lock up and
  // returns to the held record.
  ASSERT_EQ(api.cursor_goto_number(stock, 3, &found), DBE_OK);
  EXPECT_EQ(api.cursor_lock(stock, record), DBE_OK) << "other records stay free";
  ASSERT_EQ(api.cursor_unlock(stock), DBE_OK);
  ASSERT_EQ(api.cursor_goto_number(stock, 2, &found), DBE_OK);

  // The dead program's lock ends with its process (on a server, with its
  // session, which the server ends as soon as it sees the connection gone).
  holder.kill();
  int rc = DBE_ERR_RECORD_LOCKED;
  // Waits at most about five seconds, 100 tries with 50 ms between them. Any other answer, success
  // or a different error, ends the loop at once.
  for (int tries = 0; tries < 100 && rc == DBE_ERR_RECORD_LOCKED; ++tries) {
    rc = api.cursor_lock(stock, record);
    if (rc == DBE_ERR_RECORD_LOCKED)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(rc, DBE_OK);
}

TEST_P(Storage, TwoCursorsOfOneProgramRefuseEachOthersLock) {
  create("NALICH", kStockColumns);
  dbe_cursor *first = open("NALICH");
  insert(first, {{"А", "a", "1", "1"}});
  // Opened after the insert, so the second cursor already stands on the only record and needs no
  // move before it tries to lock.
  dbe_cursor *second = open("NALICH");
  dbe_record *a = newRecord(first), *b = newRecord(second);
  ASSERT_EQ(api.cursor_first(first, nullptr), DBE_OK);
  ASSERT_EQ(api.cursor_lock(first, a), DBE_OK);
  EXPECT_EQ(api.cursor_lock(second, b), DBE_ERR_RECORD_LOCKED);
  // The record is stored unchanged: what matters is that a successful modify also ends the lock.
  ASSERT_EQ(api.cursor_modify(first, a), DBE_OK);
  EXPECT_EQ(api.cursor_lock(second, b), DBE_OK) << "modify released it";
  // The second cursor holds the lock at this point and never unlocks, so only closing it can free
  // the record for the first.
  close(second);
  EXPECT_EQ(api.cursor_lock(first, a), DBE_OK) << "close released it";
}

TEST_P(Storage, TwoWorkstationsPostingToOneTableLoseNothing) {
  create("POSTS", "Naim VARCHAR(20) NOT NULL PRIMARY KEY, Kolvo SMALLINT");
  const int each = 60;
  // Both programs are started before either is waited for, so their posts can overlap. The letters
  // tell the two programs' posts apart.
  OtherProgram a("poster", {target(), "POSTS", "a", std::to_string(each)});
  OtherProgram b("poster", {target(), "POSTS", "b", std::to_string(each)});
  // Each program reports 60, the number it was told to post, before its exit code is checked.
  EXPECT_EQ(a.readLine(), std::to_string(each));
  EXPECT_EQ(b.readLine(), std::to_string(each));
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  dbe_cursor *posts = open("POSTS");
  auto rows = all(posts);
  std::set<std::string> unique(rows.begin(), rows.end());
  // All 120 posts must be there. A lost one lowers this number, while a record read twice shows in
  // the comparison with the set below.
  EXPECT_EQ(rows.size(), 2u * each);
  EXPECT_EQ(unique.size(), rows.size()) << "no record twice";
  // Cuts each row at its first bar, which leaves the bar and Kolvo. Every record has to end with
  // the value 2, so a change lost on the way shows even when no record is missing.
  for (const auto &row : rows)
    EXPECT_EQ(row.substr(row.find('|')), "|2") << row;
}

SKLAD_ON_EVERY_DRIVER(Storage);
