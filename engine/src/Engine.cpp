/*
 * Turns a name into a target and gives the target to a storage driver. A name with ':' or '/' is
 * the target itself, and any other is looked up among the aliases, which setAlias fills. Opening,
 * defining an alias and asking for a warning all pick the driver through driverFor, so they agree
 * on who serves a target. Failures leave as EngineError, and fail copies one into the error state
 * kept here.
 */
#include "Engine.h"

#include "drivers/postgresql/PostgresDriver.h"
#include "drivers/sqlite/SqliteDriver.h"

#include <sys/stat.h>

namespace {
const char *kWhereSecretsGo = "keep the password in ~/.pgpass, the file $PGPASSFILE names, or a service file";
} // namespace

Engine::Engine() {
  // The order of these two lines counts: driverFor stops at the first driver that serves a target,
  // so one added after the SQLite driver is not asked about a directory.
  drivers_.push_back(std::make_unique<PostgresDriver>());
  drivers_.push_back(std::make_unique<SqliteDriver>()); // serves every directory
}

StorageDriver *Engine::driverFor(const std::string &target) const {
  for (const auto &driver : drivers_)
    if (driver->serves(target))
      return driver.get();
  return nullptr;
}

std::unique_ptr<Database> Engine::openDatabase(const std::string &name) {
  std::string target;
  if (name.find_first_of(":/") != std::string::npos) {
    target = name;
  } else {
    const AliasConfig::Alias *alias = aliases_.find(name);
    if (!alias)
      throw EngineError(DBE_ERR_UNKNOWN_DATABASE, "Alias: " + name);
    target = alias->target;
    // A password in a file that other users can read is theirs too.
    struct stat status {};
    StorageDriver *driver = driverFor(target);
    // Mode 0640 or 0604 is refused here, while 0600 passes. A target passed in directly skips this
    // test, as no aliases file is involved.
    if (driver && driver->holdsSecret(target) && ::stat(alias->file.c_str(), &status) == 0 &&
        (status.st_mode & (S_IRGRP | S_IROTH)))
      throw EngineError(DBE_ERR_CONFIG, {{DBE_ERR_CONFIG, 0, "File: " + alias->file},
                                         {DBE_ERR_CONFIG, 0,
                                          "The alias " + alias->name +
                                              " holds a password and other users can read the file: " +
                                              kWhereSecretsGo + ", or make the file readable by you alone"}});
  }
  StorageDriver *driver = driverFor(target);
  if (!driver)
    throw EngineError(DBE_ERR_DIRECTORY, "Directory: " + target);
  return std::make_unique<Database>(driver->openDatabase(target));
}

void Engine::setAlias(const std::string &name, const std::string &target) {
  StorageDriver *driver = driverFor(target);
  if (driver && driver->holdsSecret(target))
    throw EngineError(
        DBE_ERR_CONFIG,
        {{DBE_ERR_CONFIG, 0, "Alias: " + name},
         {DBE_ERR_CONFIG, 0, std::string("An aliases file never holds a password: ") + kWhereSecretsGo}});
  aliases_.set(name, target);
}

std::string Engine::targetWarning(const std::string &target) const {
  StorageDriver *driver = driverFor(target);
  return driver ? driver->warningFor(target) : "";
}

void Engine::fail(const EngineError &error) {
  errorCode_ = error.code();
  errorEntries_ = error.entries();
}
