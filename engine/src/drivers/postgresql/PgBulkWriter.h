#pragma once
#include "Driver.h"
#include "drivers/postgresql/PgSchema.h"

#include <optional>
#include <string>

class PgConnection;

// Records streamed into a server table by one COPY, inside the open
// transaction: two round trips for the stream, however many records. A
// stream that matches records, or that gives a column with a default
// (which a blank value takes, as an insert does), is copied into a
// temporary table first and stored from there by one statement each: the
// matched records updated, the rest added. The server's failures that name
// a line of the stream name its record.
class PgBulkWriter : public BulkWriter {
public:
  // table: schema-qualified and quoted.
  PgBulkWriter(PgConnection &connection, const PgSchema &schema, std::string table,
               std::optional<BulkMatch> match);
  ~PgBulkWriter() override;

  void put(const Values &values) override;
  BulkTotals finish() override;

private:
  void send();
  std::string columnList() const; // of the sent columns
  // Each sent column as the stored record takes it: a blank one with a default takes the default.
  std::string storedValues();
  BulkTotals storeStaged();

  PgConnection &connection_;
  const PgSchema &schema_;
  std::string table_;
  std::optional<BulkMatch> match_;
  std::vector<size_t> sent_; // the columns the stream carries
  bool staged_ = false;      // through the temporary table
  bool open_ = false;        // the COPY runs
  std::string buffer_;
  int64_t records_ = 0;
};
