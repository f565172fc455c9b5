#pragma once
// A window with one data grid over a real table of a test database, an edit
// box to move the focus to, and the error box and beep replaced by recorders.
#include "data/DataSource.h"
#include "data/Session.h"
#include "data/Table.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TestDatabase.h"
#include "tests/ui/support/Keys.h"
#include "tests/ui/support/WindowActivation.h"
#include "tests/ui/support/WindowFont.h"
#include "ui/Beep.h"
#include "ui/DBGrid.h"
#include "ui/ErrorReporter.h"
#include "ui/MessageDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class DBGridHost : public testing::Test {
protected:
  DBGridHost() {
    setErrorReporter([this](const std::exception &e) { errors.push_back(e.what()); });
    setBeepHook([this] { ++beeps; });
  }
  ~DBGridHost() override {
    window.reset();
    table.reset();
    Session().shutdown(); // the next test's alias names another directory
    setErrorReporter(nullptr);
    setBeepHook(nullptr);
    setMessageDialogHook(nullptr);
  }

  // Products P100, P101, ... numbered 0, 1, ...
  static std::vector<std::string> products(int count) {
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i)
      rows.push_back("('P" + std::to_string(100 + i) + "', " + std::to_string(i) + ")");
    return rows;
  }

  // Products ("('Name', n)") in the upper grid's manner: two stored columns, editable.
  void openProducts(const std::vector<std::string> &rows, int height = 121) {
    db.createProducts();
    db.addProducts(rows);
    openTable("NAIM.db", "", height);
    grid->addColumn("Naim", "Наименование");
    grid->addColumn("NSklad", "Номер склада");
    table->open();
    show();
  }

  // Stock records ("('Name', 'Model', n, price)") in the lower grid's manner: no stored columns, read-only.
  void openStock(const std::vector<std::string> &rows, int height = 120) {
    db.createStock();
    db.addStock(rows);
    openTable("NALICH.DB", "Naim", height);
    grid->setReadOnly(true);
    table->open();
    show();
  }

  void openTable(const std::string &name, const std::string &index, int height) {
    table = std::make_unique<TTable>();
    table->setName(name == "NAIM.db" ? "Table1" : "Table2");
    table->setDatabaseName("FIRMA");
    table->setTableName(name);
    table->setIndexName(index);
    source.setDataSet(table.get());
    window = std::make_unique<QWidget>();
    window->resize(700, 400);
    window->setFont(mainWindowFont());
    grid = new TDBGrid(window.get());
    grid->setGeometry(8, 8, 657, height);
    grid->setDataSource(&source);
    other = new QLineEdit(window.get());
    other->setGeometry(8, height + 20, 200, 21);
  }

  void show() {
    window->show();
    ASSERT_TRUE(activateWindow(window.get()));
    grid->setFocus();
    afterFirstPaint();
  }

  // The grid's first paint, and what it leaves for later (the record count).
  void afterFirstPaint() {
    grid->viewport()->repaint();
    QCoreApplication::processEvents();
  }

  // Where the widget under the keys is: the open editor or the grid.
  QWidget *keyTarget() const { return grid->editor() ? static_cast<QWidget *>(grid->editor()) : grid; }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(keyTarget(), k, mods); }

  // Types into whatever has the keys: the first character opens the editor.
  void type(const QString &text) {
    for (QChar ch : text)
      typeText(keyTarget(), QString(ch));
  }
  QString editorText() const { return grid->editor() ? grid->editor()->text() : QString(); }

  QPoint cellCenter(int row, int column) const { return grid->cellRect(row, column).center(); }
  void clickCell(int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(grid->viewport(), button, Qt::NoModifier, cellCenter(row, column));
  }

  std::string current(const std::string &field) const { return table->fieldByName(field)->displayText(); }
  std::string stored(const std::string &sql) { return SqliteFile(db.file(table->tableName())).scalar(sql); }

  TestDatabase db;
  std::unique_ptr<TTable> table;
  TDataSource source;
  std::unique_ptr<QWidget> window;
  TDBGrid *grid = nullptr;
  QLineEdit *other = nullptr;
  std::vector<std::string> errors;
  int beeps = 0;
};
