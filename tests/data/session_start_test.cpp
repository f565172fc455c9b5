/*
 * Checks how a session starts, fails to start, shuts down and starts again. One fixture points the
 * search at places without an engine, the other lets it find the engine built beside the test.
 * Asking for a database is what starts the engine, and the session then keeps the connection for
 * later requests. The wording of a failure depends on that state: an inactive session gives the
 * initialisation text, an active one the engine's own texts.
 */
#include "data/EngineErrorText.h"
#include "data/Exceptions.h"
#include "data/Session.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "dbengine.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Written out in full and not built by engineInitFailureText, so a change in that function's
// wording is noticed here.
const std::string kInitText2108 =
    "An error occurred while attempting to initialize the database engine (error $2108)";

// A session whose engine library is nowhere: an empty working directory, a
// setting file that names nothing and a bare name no search finds.
class SessionWithoutEngine : public testing::Test {
protected:
  TempDir dir;
  TSession session{"Test"};
  std::vector<bool> startingCalls;

  void SetUp() override {
    std::ofstream(dir / "dbengine.conf") << "# nothing\n";
    EngineLibrarySearch search;
    search.workingDirectory = dir.path();
    search.settingFile = dir / "dbengine.conf";
    search.libraryName = "libdbengine-nowhere.so";
    session.setLibrarySearch(search);
    // Records each notification in order, so a test can compare the whole sequence.
    session.onEngineStarting = [this](bool starting) { startingCalls.push_back(starting); };
  }
};

TEST_F(SessionWithoutEngine, OpeningADatabaseFailsWithTheInitialisationText) {
  try {
    session.database("FIRMA");
    FAIL() << "no failure";
  } catch (const EDBEngineError &e) {
    EXPECT_EQ(e.errorCode(), 0x2108);
    EXPECT_EQ(e.message(), kInitText2108);
    EXPECT_STREQ(e.className(), "EDBEngineError");
  }
  EXPECT_FALSE(session.active());
  // The closing false must arrive even though the start failed; otherwise a listener would go on
  // showing that the engine is starting.
  EXPECT_EQ(startingCalls, (std::vector<bool>{true, false}));
  // Another try starts again and fails the same way.
  EXPECT_THROW(session.database("FIRMA"), EDBEngineError);
  // Two attempts give two pairs of calls, so the first failure is not remembered as final.
  EXPECT_EQ(startingCalls.size(), 4u);
}

// The code passed in is kept, and only the text changes. Even 0x2701, not a start failure code,
// gets the initialisation wording with $2701 in it.
TEST_F(SessionWithoutEngine, EveryEngineFailureWhileInactiveGivesTheInitialisationText) {
  try {
    session.raiseEngineError(0x2701);
  } catch (const EDBEngineError &e) {
    EXPECT_EQ(e.errorCode(), 0x2701);
    EXPECT_EQ(e.message(), engineInitFailureText(0x2701));
  }
  // The success code must pass quietly even when no engine is loaded.
  EXPECT_NO_THROW(session.check(DBE_OK));
  EXPECT_THROW(session.check(0x2801), EDBEngineError);
}

// The engine built beside this test, through the normal search.
class SessionWithEngine : public testing::Test {
protected:
  TestDatabase db;
  TempDir emptyDir;
  TSession session{"Test"};

  // Neither the working directory nor the absent settings file offers an engine, so the default
  // program directories have to supply it.
  void SetUp() override {
    EngineLibrarySearch search;
    search.workingDirectory = emptyDir.path();
    search.settingFile = emptyDir / "none.conf";
    session.setLibrarySearch(search);
  }
};

TEST_F(SessionWithEngine, StartsOnceAndKeepsOneConnectionPerAliasIgnoringCase) {
  std::vector<bool> startingCalls;
  session.onEngineStarting = [&](bool starting) { startingCalls.push_back(starting); };
  dbe_database *firma = session.database("FIRMA");
  ASSERT_NE(firma, nullptr);
  EXPECT_TRUE(session.active());
  EXPECT_EQ(session.database("firma"), firma);
  EXPECT_EQ(session.database("Firma"), firma);
  // Several requests produced one pair of calls: the engine was started by the first alone.
  EXPECT_EQ(startingCalls, (std::vector<bool>{true, false}));
  // A directory path is a database name of its own.
  EXPECT_NE(session.database(db.directory().string()), firma);
}

TEST_F(SessionWithEngine, AnEngineFailureCarriesTheEngineTexts) {
  try {
    session.database("NOSUCHALIAS");
    FAIL() << "no failure";
  } catch (const EDBEngineError &e) {
    EXPECT_EQ(e.errorCode(), DBE_ERR_UNKNOWN_DATABASE);
    ASSERT_FALSE(e.entries().empty());
    // The expected text is asked of the running engine, so the test does not depend on its exact
    // wording.
    const std::string codeText = session.api().code_text(DBE_ERR_UNKNOWN_DATABASE);
    ASSERT_FALSE(codeText.empty());
    EXPECT_EQ(e.message().substr(0, codeText.size()), codeText);
    EXPECT_NE(e.message().find("NOSUCHALIAS"), std::string::npos) << e.message();
    EXPECT_NE(e.message().back(), '\n');
  }
  EXPECT_TRUE(session.active()); // the engine runs on; only the connection failed
}

TEST_F(SessionWithEngine, AnAliasesFileThatCannotBeReadIsReportedWithItsFile) {
  // The engine reads its aliases from the file named by this variable; a folder exists but cannot
  // be read as one.
  setenv("DBENGINE_CONFIG", emptyDir.path().c_str(), 1); // a folder, not a file
  try {
    session.database("FIRMA");
    FAIL() << "no failure";
  } catch (const EDBEngineError &e) {
    EXPECT_EQ(e.errorCode(), DBE_ERR_CONFIG);
    EXPECT_NE(e.message().find("File: " + emptyDir.path().string()), std::string::npos) << e.message();
  }
  // This failure belongs to the start itself, so the session stays inactive, unlike after an
  // unknown alias.
  EXPECT_FALSE(session.active());
  // With the variable pointing to the proper file, the same session can start, so the failed try
  // left nothing behind that blocks it.
  setenv("DBENGINE_CONFIG", db.configFile().c_str(), 1);
  EXPECT_NE(session.database("FIRMA"), nullptr);
}

TEST_F(SessionWithEngine, ShutdownEndsTheEngineAndASecondStartWorks) {
  session.database("FIRMA");
  session.shutdown();
  EXPECT_FALSE(session.active());
  try {
    session.raiseEngineError(0x2701);
  } catch (const EDBEngineError &e) {
    // After shutdown the session counts as inactive again, and so the wording goes back to the
    // initialisation text.
    EXPECT_EQ(e.message(), engineInitFailureText(0x2701));
  }
  EXPECT_NE(session.database("FIRMA"), nullptr);
  EXPECT_TRUE(session.active());
}

TEST(DefaultSession, IsNamedDefaultAndStartsInactive) {
  EXPECT_EQ(Session().name(), "Default");
  EXPECT_FALSE(Session().active());
  // Each call must return the same object, since callers use Session() anew for every operation.
  EXPECT_EQ(&Session(), &Session());
}

} // namespace
