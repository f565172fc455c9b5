#include "Engine.h"

#include "drivers/sqlite/SqliteDriver.h"

Engine::Engine() : driver_(std::make_unique<SqliteDriver>()) {}

std::unique_ptr<Database> Engine::openDatabase(const std::string &name) {
  std::string directory;
  if (name.find_first_of(":/") != std::string::npos) {
    directory = name;
  } else {
    const std::string *target = aliases_.target(name);
    if (!target)
      throw EngineError(DBE_ERR_UNKNOWN_DATABASE, "Alias: " + name);
    directory = *target;
  }
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error))
    throw EngineError(DBE_ERR_DIRECTORY, "Directory: " + directory);
  return std::make_unique<Database>(directory, *driver_);
}

void Engine::fail(const EngineError &error) {
  errorCode_ = error.code();
  errorEntries_ = error.entries();
}
