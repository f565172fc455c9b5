#pragma once
#include "data/DataLink.h"
#include "data/DataSource.h"
#include "data/Table.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A link that writes down every notification it gets as "<name>:<what>",
// into a log shared by the links of a test.
class RecordingLink : public TDataLink {
public:
  RecordingLink(std::string name, std::vector<std::string> &log, TDataSource *source = nullptr)
      : name_(std::move(name)), log_(log) {
    setDataSource(source);
  }
  void activeChanged() override { note("active"); }
  void stateChanged() override { note("state"); }
  void recordChanged(TField *field) override { note("record " + (field ? field->fieldName() : "*")); }
  void dataSetChanged() override { note("changed"); }
  void dataSetScrolled(int distance) override { note("scrolled " + std::to_string(distance)); }
  void updateData() override { note("update"); }
  bool focusControl(TField *field) override {
    note("focus " + field->fieldName());
    return takesFocus;
  }
  bool takesFocus = false;

private:
  void note(const std::string &what) { log_.push_back(name_ + ":" + what); }
  std::string name_;
  std::vector<std::string> &log_;
};

// A field link standing for an entry control: it writes down what it is
// asked to do, can have pending text that it writes into its field, and
// takes the focus when told to.
class RecordingFieldLink : public TFieldDataLink {
public:
  RecordingFieldLink(std::string name, std::vector<std::string> &log, const std::string &fieldName = {},
                     TDataSource *source = nullptr)
      : name_(std::move(name)), log_(log) {
    setFieldName(fieldName);
    setDataSource(source);
  }
  // Text "typed" into the control and not yet written.
  void type(const std::string &text) {
    pending = text;
    setModified();
  }
  std::string pending;
  bool takesFocus = true;

protected:
  void onDataChange() override { note("data"); }
  void onEditingChange() override { note(editing() ? "editing" : "not editing"); }
  void onUpdateData() override {
    note("write " + pending);
    field()->setText(pending);
  }
  void onActiveChange() override { note(active() ? "active" : "inactive"); }
  bool onFocusRequest() override {
    note("focus");
    return takesFocus;
  }

private:
  void note(const std::string &what) { log_.push_back(name_ + ":" + what); }
  std::string name_;
  std::vector<std::string> &log_;
};

// A test on the program's own tables in a database of its own: the stock
// table as Table2 with its four fields in index order Naim, the product
// table as Table1 with fields made from its columns. The session is ended
// after each test, so that the next one finds its own alias.
class TableTest : public ::testing::Test {
protected:
  ~TableTest() override;
  void SetUp() override; // skips when the run's server is missing

  // count stock rows "N01|M1|1|1", "N02|M2|2|2"... in index order.
  static std::vector<std::string> numberedStock(int count);
  // Stock rows as SQL value lists: "('Молоко', 'М1', 5, 10.5)".
  TTable &stockTable(const std::vector<std::string> &rows = {});
  TTable &productTable(const std::vector<std::string> &rows = {});
  // A table of FIRMA opened with fields made from its columns.
  TTable &openTable(const std::string &file, const std::string &name = "Table1");
  // The stock table with its fields, not yet open.
  TTable &closedStockTable();
  // The same, owned by the caller (destroy it before the test ends).
  static std::unique_ptr<TTable> newStockTable();
  // A data source on a table with a window of `rows` records.
  TDataSource &sourceFor(TTable &table, int rows = 1);

  // The values of a window row, "Naim|Model|Kolvo|Zena" ("" for blank).
  static std::string rowText(TDataSet &set, int row);
  // The first field's text of every window row, separated by blanks, the
  // current one marked with '>' and the inserted one shown as '*'.
  static std::string names(TDataSet &set);
  // What the file holds, "Naim|Model|Kolvo|Zena" per row in rowid order.
  std::vector<std::string> storedStock();

  TestDatabase db;

private:
  std::vector<std::unique_ptr<TDataSource>> sources_;
  std::vector<std::unique_ptr<RecordingLink>> links_;
  std::vector<std::unique_ptr<TTable>> tables_;
  std::vector<std::string> ignored_;
};

// One step of a test of what links hear: the action and the log it leaves.
struct HeardStep {
  const char *what;
  std::function<void()> action;
  std::vector<std::string> heard;
};
void expectHeard(std::vector<std::string> &log, const std::vector<HeardStep> &steps);

// The message of what a call throws, or "" when it throws nothing.
template <typename Call> std::string failureOf(Call &&call) {
  try {
    call();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}
