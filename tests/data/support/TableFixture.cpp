/*
 * Supplies table tests with ready-made tables, data sources and readable dumps of what they hold.
 * The fixture owns the tables, sources and links it hands out by reference, and its destructor
 * releases them before shutting down the default session that they work through. Rows are put into
 * the database first and the table is opened afterwards. The dump helpers turn records into short
 * strings, so a test can compare a whole window or file at once.
 */
#include "tests/data/support/TableFixture.h"

#include "data/FloatFields.h"
#include "data/IntegerFields.h"
#include "data/Session.h"
#include "data/StringField.h"

#include <cstdio>

namespace {

template <typename Kind> Kind *makeField(TTable &table, const char *name, const char *label, int size = 0) {
  auto *field = new Kind(&table);
  field->setFieldName(name);
  field->setDisplayLabel(label);
  // Size 0 means that the field keeps its own default, as the number fields here do.
  if (size)
    field->setSize(size);
  field->setRequired(true);
  return field;
}

} // namespace

void TableTest::SetUp() {
  // A skip in SetUp also keeps the test body from running.
  if (!db.skipReason().empty())
    GTEST_SKIP() << db.skipReason();
}

TableTest::~TableTest() {
  // The order matters: sources refer to tables, so the tables go later, and the session ends only
  // when no table is left to use it.
  sources_.clear();
  links_.clear();
  tables_.clear();
  Session().shutdown();
}

TTable &TableTest::closedStockTable() {
  tables_.push_back(newStockTable());
  // The list holds pointers, so this reference stays valid when more tables are added.
  return *tables_.back();
}

std::unique_ptr<TTable> TableTest::newStockTable() {
  auto table = std::make_unique<TTable>();
  table->setName("Table2");
  table->setDatabaseName("FIRMA");
  table->setTableName("NALICH.DB");
  table->setIndexName("Naim");
  makeField<TStringField>(*table, "Naim", "Наименование", 20);
  makeField<TStringField>(*table, "Model", "Модель", 50);
  makeField<TSmallintField>(*table, "Kolvo", "Количество");
  makeField<TCurrencyField>(*table, "Zena", "Цена");
  return table;
}

TTable &TableTest::stockTable(const std::vector<std::string> &rows) {
  db.createStock();
  db.addStock(rows);
  TTable &table = closedStockTable();
  table.open();
  return table;
}

TTable &TableTest::productTable(const std::vector<std::string> &rows) {
  db.createProducts();
  db.addProducts(rows);
  return openTable("NAIM.db");
}

TTable &TableTest::openTable(const std::string &file, const std::string &name) {
  auto table = std::make_unique<TTable>();
  table->setName(name);
  table->setDatabaseName("FIRMA");
  table->setTableName(file);
  table->open();
  // The table joins the list only after opening, so one whose open() throws is destroyed at once.
  tables_.push_back(std::move(table));
  return *tables_.back();
}

void expectHeard(std::vector<std::string> &log, const std::vector<HeardStep> &steps) {
  for (const HeardStep &step : steps) {
    SCOPED_TRACE(step.what);
    // Cleared before each step, so that a step is compared only with what it caused itself.
    log.clear();
    step.action();
    EXPECT_EQ(log, step.heard);
  }
}

TDataSource &TableTest::sourceFor(TTable &table, int rows) {
  sources_.push_back(std::make_unique<TDataSource>());
  TDataSource &source = *sources_.back();
  source.setDataSet(&table);
  links_.push_back(std::make_unique<RecordingLink>("window", ignored_));
  links_.back()->setDataSource(&source);
  links_.back()->setWindowSize(rows);
  return source;
}

std::vector<std::string> TableTest::numberedStock(int count) {
  std::vector<std::string> rows;
  // Counts down so that stored order and name order differ: a count of 3 gives N03, N02, N01. The
  // two-digit padding keeps names in numeric order up to 99.
  for (int i = count; i >= 1; --i) {
    char row[64];
    std::snprintf(row, sizeof row, "('N%02d', 'M%d', %d, %d)", i, i, i, i);
    rows.push_back(row);
  }
  return rows;
}

std::string TableTest::rowText(TDataSet &set, int row) {
  // The fields give this row's values as long as the scope lives.
  TDataSet::ActiveRowScope scope(set, row);
  std::string text;
  for (int i = 0; i < set.fieldCount(); ++i) {
    const TValue &value = set.field(i)->value();
    text += i ? "|" : "";
    if (const auto *s = std::get_if<std::string>(&value))
      text += *s;
    if (const auto *n = std::get_if<std::int64_t>(&value))
      text += std::to_string(*n);
    if (const auto *d = std::get_if<double>(&value)) {
      char buffer[32];
      // %g drops trailing zeros, so 12.50 is written as 12.5. A value of none of the three types
      // leaves its place empty.
      std::snprintf(buffer, sizeof buffer, "%g", *d);
      text += buffer;
    }
  }
  return text;
}

// Marks the current row with ">" and shows a new row as "*", so three rows with a new current one
// in the middle read "A >* B".
std::string TableTest::names(TDataSet &set) {
  std::string text;
  for (int row = 0; row < set.windowCount(); ++row) {
    if (row)
      text += " ";
    if (row == set.currentRow())
      text += ">";
    TDataSet::ActiveRowScope scope(set, row);
    text += set.rowIsNew(row) ? "*" : set.field(0)->displayText();
  }
  return text;
}

std::vector<std::string> TableTest::storedStock() {
  std::vector<std::string> result;
  // Sorting by the row's internal number gives the stored order, independent of any index the
  // table uses.
  const char *sql =
      db.onServer() ? "SELECT \"Naim\", \"Model\", \"Kolvo\", \"Zena\" FROM \"NALICH\" ORDER BY \"dbe$id\""
                    : "SELECT Naim, Model, Kolvo, Zena FROM NALICH ORDER BY rowid";
  for (const auto &row : db.rows("NALICH.DB", sql)) {
    std::string text;
    for (std::size_t i = 0; i < row.size(); ++i)
      text += (i ? "|" : "") + (row[i] == "NULL" ? "" : row[i]);
    result.push_back(text);
  }
  return result;
}
