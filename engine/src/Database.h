#pragma once
#include "Cursor.h"
#include "Driver.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// One database an alias names, whatever driver keeps it: the engine's checks
// of names and column lists in front of the driver's own database.
class Database {
public:
  explicit Database(std::unique_ptr<DatabaseDriver> storage);

  // Where a table is kept (a file, a server's table); nullptr when there is
  // none. The text lives as long as the database.
  const std::string *tablePath(const std::string &table);
  std::unique_ptr<Cursor> open(const std::string &table, dbe_open_mode mode);
  void createTable(const std::string &table, const std::string &columns);
  void createIndex(const std::string &table, const std::string &index, const std::string &columns);
  // The names of the database's tables, sorted; they live as long as the
  // database or the next call.
  const std::vector<std::string> &tableNames();
  const std::vector<std::string> &tableNamesRead() const {
    return tableNames_;
  } // as tableNames last read them
  // Copies a table into another database of the same kind under the same
  // name, made or replaced whole (a backup, or a restore).
  void copyTable(const std::string &table, Database &target);
  // Gives a table another program made what writing it needs; false when it had it.
  bool adoptTable(const std::string &table);
  // DBE_ERR_DAMAGED naming the table and each damage when it is not sound.
  void checkTable(const std::string &table);
  // DBE_ERR_DAMAGED with each problem of what the database holds besides
  // its tables; checkNotes then tells what the check tidied or could not check.
  void check();
  const std::string &checkNotes() const { return checkNotes_; }
  DatabaseDriver::Upgrade upgrade() { return storage_->upgrade(); }
  // The records locked for editing now; they live until the next call.
  const std::vector<HeldRecordLock> &recordLocks() { return recordLocks_ = storage_->recordLocks(); }
  const std::vector<HeldRecordLock> &recordLocksRead() const { return recordLocks_; }

  bool spansTables() const { return storage_->spansTables(); }
  void begin(bool readOnly) { storage_->begin(readOnly); }
  void commit() { storage_->commit(); }
  void rollback() { storage_->rollback(); }
  void restoreTables(Database &backup, const std::vector<std::string> &tables) {
    storage_->restoreTables(*backup.storage_, tables, progress_);
  }
  // Where restoreTables tells how far it is; empty for nowhere.
  void setProgress(WorkProgress progress) { progress_ = std::move(progress); }

private:
  std::unique_ptr<DatabaseDriver> storage_;
  std::map<std::string, std::string> paths_;
  std::vector<std::string> tableNames_;
  std::string checkNotes_;
  std::vector<HeldRecordLock> recordLocks_;
  WorkProgress progress_;
};
