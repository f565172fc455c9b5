#include "tests/engine/support/OtherProgram.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

// Programs that open the same tables at the same moment all succeed, also
// while the first of them turns the files to write-ahead logging.
TEST(Sharing, ProgramsOpeningNewTablesTogetherAllSucceed) {
  // On a loaded machine one program may wait long for the others' first
  // writes: the wait is long enough that only a fault makes one fail.
  setenv("DBENGINE_BUSY_TIMEOUT_MS", "60000", 1);
  for (int round = 0; round < 8; ++round) {
    TestDatabase db;
    db.createProducts();
    db.createStock();
    std::vector<std::unique_ptr<OtherProgram>> programs;
    for (int i = 0; i < 4; ++i)
      programs.push_back(std::make_unique<OtherProgram>(
          "table_opener", std::vector<std::string>{db.directory().string(), "NAIM.db", "NALICH.DB"}));
    for (auto &program : programs)
      EXPECT_EQ(program->wait(), 0) << "round " << round;
  }
  unsetenv("DBENGINE_BUSY_TIMEOUT_MS");
}
