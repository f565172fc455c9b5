#pragma once
#include "Driver.h"

#include <memory>

class PgConnection;

// The storage driver for tables of a PostgreSQL database, named by a libpq
// connection URI (postgresql://... or postgres://...). The tables are those
// of the connection's current schema (public, unless the URI's options set
// another search_path).
class PostgresDriver : public StorageDriver {
public:
  bool serves(const std::string &target) const override;
  bool holdsSecret(const std::string &target) const override;
  // A server reached over the network without verified TLS.
  std::string warningFor(const std::string &target) const override;
  std::unique_ptr<DatabaseDriver> openDatabase(const std::string &target) override;
};

// The tables of one server database, through one connection for all of them.
// A table name is matched ignoring letter case and an extension (".DB").
class PgDatabase : public DatabaseDriver {
public:
  explicit PgDatabase(const std::string &uri);

  std::optional<std::string> find(const std::string &table) override;
  std::unique_ptr<TableDriver> open(const std::string &table, bool readOnly) override;
  void createTable(const std::string &table, const std::vector<ColumnSpec> &columns) override;
  void createIndex(const std::string &table, const std::string &index,
                   const std::vector<std::string> &columns) override;
  std::vector<std::string> tableNames() override;
  bool adoptTable(const std::string &table) override;
  // What the engine needs of a table (the record identity, the change
  // counting, indexes in byte order), and the server's own index checks
  // (the amcheck extension) where they can run.
  std::vector<std::string> checkTable(const std::string &table, std::string &location) override;
  // Says what the connecting role may do and which grants it lacks
  // (PgRoleCheck.h), where the server's index checks cannot run, and why,
  // and when the connection's traffic can be read or changed on the way.
  DatabaseCheck checkDatabase() override;
  // The change counting's objects, brought up to date in one transaction.
  Upgrade upgrade() override;
  std::vector<HeldRecordLock> recordLocks() override;
  // Every table is read and written through one connection: one transaction holds them all.
  bool spansTables() const override { return true; }
  void begin(bool readOnly) override;
  void commit() override;
  void rollback() override;

private:
  // The schema-qualified index check function of amcheck, or why there is none.
  struct IndexChecker {
    std::string function;
    std::string unavailable;
  };
  IndexChecker indexChecker();
  std::optional<std::string> realName(const std::string &table);
  std::string existingName(const std::string &table); // DBE_ERR_TABLE_NOT_FOUND
  std::string qualified(const std::string &name) const;
  void createDomains();
  std::shared_ptr<PgConnection> connection_;
  std::string schema_;
};
