#include "tests/engine/support/OtherProgram.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

// Programs that open the same tables at the same moment all succeed, also
// while the first of them turns the files to write-ahead logging.
TEST(Sharing, ProgramsOpeningNewTablesTogetherAllSucceed) {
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
}
