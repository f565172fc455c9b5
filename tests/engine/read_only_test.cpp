/*
 * Checks how the engine treats a table that refuses writes, whether through the immutable flag,
 * through permission bits, or because its files are frozen while a cursor holds a record. The
 * fixture builds a table of two records; freeze() remembers each path it makes immutable and
 * thaw() releases them all, so tests freeze through it alone. The two immutable cases share one
 * set of expectations. The permission case runs in a forked child, which can give up root without
 * changing the test process, and gets the answers back through a pipe as one line of text.
 */
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/Immutable.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

// A table that cannot be written: opening it for writing says so, opening
// it for reading works and every write is refused.
class ReadOnly : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    db.createStock();
    db.addStock({"('Сыр', 'Б', 2, 10.5)", "('Молоко', 'А', 1, 3)"});
  }
  // GoogleTest runs TearDown after a skipped or failed test as well, so no path stays immutable
  // whichever way the test ends.
  void TearDown() override {
    EngineFixture::TearDown();
    thaw();
  }
  void thaw() {
    for (const auto &path : immutable_)
      makeMutable(path);
    // Emptying the list lets thaw() run twice: the last test calls it halfway and TearDown calls
    // it again.
    immutable_.clear();
  }
  bool freeze(const std::filesystem::path &path) {
    if (!makeImmutable(path))
      return false;
    // Recorded only after the flag was set, so thaw() touches just the paths frozen here.
    immutable_.push_back(path);
    return true;
  }
  void expectReadOnlyButReadable() {
    dbe_cursor *cursor = nullptr;
    EXPECT_EQ(api.cursor_open(database, "NALICH.DB", DBE_OPEN_READ_WRITE, &cursor), DBE_ERR_READ_ONLY);
    // The pointer started as null, so this shows that the refused open handed out no cursor.
    EXPECT_EQ(cursor, nullptr);
    dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_ONLY, "Naim");
    ASSERT_TRUE(stock);
    EXPECT_TRUE(api.cursor_is_read_only(stock));
    // The order comes from index Naim: Молоко was added second but reads first.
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

namespace {
// The answers of the opening steps for a user: the codes of opening for
// writing and for reading, the records read and the code of an insert.
// They run in a child process that takes on that user's identity.
std::string answersFor(const passwd *user, const std::filesystem::path &directory) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    // The group must change first: once the user id is no longer root, setgid would be refused. A
    // null user skips both calls and the child keeps its identity.
    if (user && (setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0))
      _exit(1);
    const dbe_api &api = *dbe_get_api(DBE_API_VERSION);
    dbe_engine *engine = nullptr;
    dbe_database *database = nullptr;
    dbe_cursor *writer = nullptr, *reader = nullptr;
    dbe_record *record = nullptr;
    // The -1 here and in insert stays in the answer when its step was not reached, so a failed
    // reading open shows as such.
    int64_t count = -1;
    if (api.engine_open(&engine) != DBE_OK ||
        api.database_open(engine, directory.c_str(), &database) != DBE_OK)
      _exit(1);
    int rw = api.cursor_open(database, "NALICH.DB", DBE_OPEN_READ_WRITE, &writer);
    int ro = api.cursor_open(database, "NALICH.DB", DBE_OPEN_READ_ONLY, &reader);
    int insert = -1;
    if (reader && api.cursor_count(reader, &count) == DBE_OK && api.record_new(reader, &record) == DBE_OK)
      insert = api.cursor_insert(reader, record);
    char text[128];
    int length =
        std::snprintf(text, sizeof text, "rw=%x ro=%x count=%" PRId64 " insert=%x", rw, ro, count, insert);
    // _exit ends the child without running the exit handlers and static destructors it inherited
    // from the test process.
    _exit(write(pipeEnds[1], text, length) == length ? 0 : 1);
  }
  // The parent must close its own writing end, or read() below would never report the end of the
  // data and the loop would hang.
  close(pipeEnds[1]);
  std::string answers;
  char buffer[128];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    answers.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answers : "the child failed: " + answers;
}
} // namespace

// What a user meets whom the permission bits keep from writing. Root passes
// every permission bit, so as root the opening steps run as user nobody.
TEST_F(ReadOnly, AFileOrDirectoryThisUserCannotWrite) {
  const passwd *user = nullptr;
  // The lookup happens only as root. For another user the pointer stays null and the child opens
  // the table as that same user.
  if (geteuid() == 0 && !(user = getpwnam("nobody")))
    GTEST_SKIP() << "running as root and there is no user nobody to open the table as";
  namespace fs = std::filesystem;
  close(open("NALICH.DB")); // turns the file to write-ahead logging, as every table in use is
  fs::permissions(db.directory().parent_path(), fs::perms(0755));
  struct Case {
    const char *what;
    fs::perms file, directory;
  } cases[] = {{"a file without write permission", fs::perms(0444), fs::perms(0777)},
               {"a writable file in a directory without write permission", fs::perms(0666), fs::perms(0555)}};
  for (const Case &c : cases) {
    fs::permissions(db.file("NALICH.DB"), c.file);
    fs::permissions(db.directory(), c.directory);
    // The codes are printed in hexadecimal. In both cases only writing is refused, while the
    // reading cursor still counts both records.
    EXPECT_EQ(answersFor(user, db.directory()), "rw=2703 ro=0 count=2 insert=2703") << c.what;
    fs::permissions(db.directory(), fs::perms(0755));
  }
}

TEST_F(ReadOnly, AFileThatStopsTakingWritesWhileOpenIsNamedInTheFailure) {
  dbe_cursor *stock = open("NALICH.DB", DBE_OPEN_READ_WRITE, "Naim");
  dbe_record *record = newRecord(stock);
  int found = 0;
  ASSERT_EQ(api.cursor_first(stock, &found), DBE_OK);
  ASSERT_EQ(api.cursor_lock(stock, record), DBE_OK);
  fill(stock, record, {"Молоко", "А", "5", "3"});
  // In write-ahead logging a commit goes to the -wal file first, so freezing the table file alone
  // would not be enough to make the write fail.
  for (const char *file : {"NALICH.DB", "NALICH.DB-wal"})
    if (!freeze(db.file(file)))
      GTEST_SKIP() << "no immutable files here";
  EXPECT_EQ(api.cursor_modify(stock, record), DBE_ERR_TABLE_IO);
  EXPECT_EQ(contexts().front(), "File: " + db.file("NALICH.DB").string());
  thaw();
  // No new lock is taken before this second attempt: the lock and the filled record must both
  // outlive the failure.
  EXPECT_EQ(api.cursor_modify(stock, record), DBE_OK)
      << "nothing was lost: the same record goes in afterwards";
  EXPECT_EQ(all(stock), (std::vector<std::string>{"Молоко|А|5|3", "Сыр|Б|2|10.5"}));
}
