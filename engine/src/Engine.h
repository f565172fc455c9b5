#pragma once
#include "AliasConfig.h"
#include "Database.h"
#include "EngineError.h"

#include <memory>
#include <string>
#include <vector>

// The started engine (the C interface reads its aliases): its alias configuration, its storage driver and the
// error state of the last failure, which stays until the next one.
class Engine {
public:
  Engine();

  AliasConfig &aliases() { return aliases_; }
  const AliasConfig &aliases() const { return aliases_; }
  // An alias, or a directory path when the name has ':' or '/'.
  std::unique_ptr<Database> openDatabase(const std::string &name);

  void fail(const EngineError &error);
  int errorCode() const { return errorCode_; }
  const std::vector<EngineError::Entry> &errorEntries() const { return errorEntries_; }

private:
  AliasConfig aliases_;
  std::unique_ptr<StorageDriver> driver_;
  int errorCode_ = 0;
  std::vector<EngineError::Entry> errorEntries_;
};
