#pragma once
#include "tests/engine/support/EngineFixture.h"
#include "tests/support/ServerSchema.h"

#include <memory>
#include <string>

// An engine fixture run once per storage driver: "sqlite" opens the
// database FIRMA (a directory of table files), "postgresql" a schema of its
// own in the test command's server, skipped with a message when there is
// no server. Tables are made through the engine, so a test reads the same
// on both.
class StorageFixture : public EngineFixture, public ::testing::WithParamInterface<std::string> {
protected:
  void SetUp() override;
  bool onServer() const { return GetParam() == "postgresql"; }
  // What another program passes to the engine to open the same database.
  const std::string &target() const { return target_; }
  // Creates a table and its indexes ("Name: Col, Col"), failing the test on refusal.
  void create(const char *table, const char *columns, const std::vector<std::string> &indexes = {});
  // Inserts records given as texts per column ("NULL" for blank).
  void insert(dbe_cursor *cursor, const std::vector<std::vector<std::string>> &rows);

  std::unique_ptr<ServerSchema> server;

private:
  std::string target_;
};

// "sqlite", "postgresql": for INSTANTIATE_TEST_SUITE_P.
std::string driverName(const ::testing::TestParamInfo<std::string> &info);
#define SKLAD_ON_EVERY_DRIVER(Suite)                                                                         \
  INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(std::string("sqlite"), std::string("postgresql")),     \
                           driverName)
