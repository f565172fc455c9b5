#include "Engine.h"

#include "drivers/postgresql/PostgresDriver.h"
#include "drivers/sqlite/SqliteDriver.h"

Engine::Engine() {
  drivers_.push_back(std::make_unique<PostgresDriver>());
  drivers_.push_back(std::make_unique<SqliteDriver>()); // serves every directory
}

std::unique_ptr<Database> Engine::openDatabase(const std::string &name) {
  std::string target;
  if (name.find_first_of(":/") != std::string::npos) {
    target = name;
  } else {
    const std::string *aliased = aliases_.target(name);
    if (!aliased)
      throw EngineError(DBE_ERR_UNKNOWN_DATABASE, "Alias: " + name);
    target = *aliased;
  }
  for (const auto &driver : drivers_)
    if (driver->serves(target))
      return std::make_unique<Database>(driver->openDatabase(target));
  throw EngineError(DBE_ERR_DIRECTORY, "Directory: " + target);
}

void Engine::fail(const EngineError &error) {
  errorCode_ = error.code();
  errorEntries_ = error.entries();
}
