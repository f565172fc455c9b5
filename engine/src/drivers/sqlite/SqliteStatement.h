#pragma once
#include "Value.h"
#include "dbengine.h"

#include <string>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement of one connection. Binding follows a column's kind,
// reading turns a stored value into the engine's value of that kind. A
// bound text is not copied: it must stay as it is until the statement is
// reset, as it does while a StatementScope holds the statement.
class SqliteStatement {
public:
  SqliteStatement(sqlite3 *db, const std::string &sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement &) = delete;
  SqliteStatement &operator=(const SqliteStatement &) = delete;

  void bind(int parameter, const Value &value, dbe_kind kind);
  void bindInteger(int parameter, int64_t value);
  void bindText(int parameter, const std::string &value);
  // true while there is a row; throws the driver's failure.
  bool step();
  // Ends the statement's read and forgets its bindings.
  void reset();

  int64_t integer(int column) const;
  bool isNull(int column) const;
  std::string text(int column) const;
  Value value(int column, dbe_kind kind) const;

private:
  bool truth(int column) const;
  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
};

// Resets a statement when the scope ends, so that no read stays open between
// two calls of the engine.
class StatementScope {
public:
  explicit StatementScope(SqliteStatement &statement) : statement_(statement) {}
  ~StatementScope() { statement_.reset(); }
  StatementScope(const StatementScope &) = delete;
  StatementScope &operator=(const StatementScope &) = delete;
  SqliteStatement *operator->() { return &statement_; }
  SqliteStatement &operator*() { return statement_; }

private:
  SqliteStatement &statement_;
};
