#pragma once
#include "Driver.h"

#include <string>
#include <vector>

// Reads the places of an order through a read-only connection of its own,
// opened when the scan runs, so that the scan may run on another thread.
class SqliteOrderScan : public OrderScan {
public:
  // select: "SELECT rowid, <key columns> FROM <table> ORDER BY ..."
  SqliteOrderScan(std::string file, std::string select, std::vector<dbe_kind> keyKinds);
  void forEach(const std::function<bool(const Place &)> &visit) override;

private:
  std::string file_;
  std::string select_;
  std::vector<dbe_kind> keyKinds_;
};
