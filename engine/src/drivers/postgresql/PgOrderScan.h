#pragma once
#include "Driver.h"

#include <string>
#include <vector>

// Reads the places of an order on a connection of its own, opened when the
// scan runs (so that it may run on another thread), by one statement (one
// snapshot) whose rows stream in as the server sends them: one round trip
// for the whole order, which matters over a slow link.
class PgOrderScan : public OrderScan {
public:
  // select: "SELECT <identity>, <key columns> FROM <table> ORDER BY ..."
  PgOrderScan(std::string uri, std::string select, std::vector<dbe_kind> keyKinds);
  void forEach(const std::function<bool(const Place &)> &visit) override;

private:
  std::string uri_;
  std::string select_;
  std::vector<dbe_kind> keyKinds_;
};
