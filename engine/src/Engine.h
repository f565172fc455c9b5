#pragma once
#include "AliasConfig.h"
#include "Database.h"
#include "EngineError.h"

#include <memory>
#include <string>
#include <vector>

// The started engine: its alias configuration, its storage drivers and the
// error state of the last failure, which stays until the next one.
class Engine {
public:
  Engine();

  AliasConfig &aliases() { return aliases_; }
  const AliasConfig &aliases() const { return aliases_; }
  // An alias, or a target itself when the name has ':' or '/': a directory
  // of table files, or a server database's URI (postgresql://...).
  std::unique_ptr<Database> openDatabase(const std::string &name);
  // Defines an alias; a target that holds a password is refused.
  void setAlias(const std::string &name, const std::string &target);
  // What using a target risks (see StorageDriver::warningFor); "" for nothing.
  std::string targetWarning(const std::string &target) const;

  void fail(const EngineError &error);
  int errorCode() const { return errorCode_; }
  const std::vector<EngineError::Entry> &errorEntries() const { return errorEntries_; }

private:
  StorageDriver *driverFor(const std::string &target) const; // nullptr: none serves it
  AliasConfig aliases_;
  std::vector<std::unique_ptr<StorageDriver>> drivers_; // the first that serves a target opens it
  int errorCode_ = 0;
  std::vector<EngineError::Entry> errorEntries_;
};
