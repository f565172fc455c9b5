#pragma once
// The stock entry controls on a window of their own, over the two real
// tables of a test database: products (Table1) and stock records (Table2,
// with its four persistent fields), the three edits and the lookup combo
// box, and a button to move the focus to. The error box, the beep and the
// clock are replaced by recorders the tests drive.
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/FloatFields.h"
#include "data/FormatSettings.h"
#include "data/IntegerFields.h"
#include "data/Session.h"
#include "data/StringField.h"
#include "data/Table.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TestDatabase.h"
#include "tests/ui/support/Keys.h"
#include "tests/ui/support/WindowActivation.h"
#include "tests/ui/support/WindowFont.h"
#include "ui/Beep.h"
#include "ui/Button.h"
#include "ui/DBEdit.h"
#include "ui/DBLookupComboBox.h"
#include "ui/ErrorReporter.h"
#include "ui/TickCount.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DBEditHost : public testing::Test {
protected:
  DBEditHost() {
    setErrorReporter([this](const std::exception &e) { errors.push_back(e.what()); });
    setBeepHook([this] { ++beeps; });
    setTickCountSource([this] { return now; });
  }
  ~DBEditHost() override {
    window.reset();
    table2.reset();
    table1.reset();
    shutdownSession(); // the next test's FIRMA is another directory
    setErrorReporter(nullptr);
    setBeepHook(nullptr);
    setTickCountSource(nullptr);
  }

  // Rows as SQL value lists: products "('Молоко', 1)", stock "('Молоко', 'М1', 5, 10.5)".
  // The stock table may be opened for reading only.
  void open(const std::vector<std::string> &products, const std::vector<std::string> &stock,
            bool stockReadOnly = false) {
    db.createProducts();
    db.addProducts(products);
    db.createStock();
    db.addStock(stock);
    makeTables();
    makeWindow();
    table2->setReadOnly(stockReadOnly);
    table1->open();
    table2->open();
    window->show();
    ASSERT_TRUE(activateWindow(window.get()));
    other->setFocus();
  }

  void makeTables() {
    table1 = std::make_unique<TTable>();
    table1->setName("Table1");
    table1->setDatabaseName("FIRMA");
    table1->setTableName("NAIM.db");
    source1.setDataSet(table1.get());

    table2 = std::make_unique<TTable>();
    table2->setName("Table2");
    table2->setDatabaseName("FIRMA");
    table2->setTableName("NALICH.DB");
    table2->setIndexName("Naim");
    addField(new TStringField(table2.get()), "Naim", "Наименование", 20);
    addField(new TStringField(table2.get()), "Model", "Модель", 50);
    addField(new TSmallintField(table2.get()), "Kolvo", "Количество", 0);
    addField(new TCurrencyField(table2.get()), "Zena", "Цена", 0);
    source2.setDataSet(table2.get());
  }

  static void addField(TField *field, const std::string &name, const std::string &label, int size) {
    field->setFieldName(name);
    field->setDisplayLabel(label);
    field->setRequired(true);
    if (size)
      field->setSize(size);
  }

  void makeWindow() {
    window = std::make_unique<QWidget>();
    window->resize(600, 300);
    window->setFont(mainWindowFont());
    edit1 = makeEdit("Model", 58, 329);
    edit2 = makeEdit("Kolvo", 90, 121);
    edit3 = makeEdit("Zena", 122, 121);
    combo = new TDBLookupComboBox(window.get());
    combo->setGeometry(344, 162, 209, 21);
    combo->setDataSource(&source2);
    combo->setDataField("Naim");
    combo->setListSource(&source1);
    combo->setKeyField("Naim");
    combo->setListField("Naim");
    other = new TButton(window.get());
    other->setGeometry(344, 200, 75, 25);
    other->onClick = [this] { ++clicks; };
  }

  TDBEdit *makeEdit(const std::string &field, int top, int width) {
    auto *edit = new TDBEdit(window.get());
    edit->setGeometry(344, top, width, 21);
    edit->setDataSource(&source2);
    edit->setDataField(field);
    return edit;
  }

  // Tab into a control from the button before it in a chain of our own.
  void tabInto(QWidget *control) {
    QWidget::setTabOrder(other, control);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
  }
  void clickOn(QWidget *control, QPoint at = QPoint(5, 10)) {
    QTest::mouseClick(control, Qt::LeftButton, {}, at);
  }

  std::string stockValue(const std::string &field) const { return table2->fieldByName(field)->displayText(); }
  std::string product() const { return table1->fieldByName("Naim")->displayText(); }
  std::string stored(const std::string &table, const std::string &sql) {
    return SqliteFile(db.file(table)).scalar(sql);
  }

  TestDatabase db;
  std::unique_ptr<TTable> table1, table2;
  TDataSource source1, source2;
  std::unique_ptr<QWidget> window;
  TDBEdit *edit1 = nullptr, *edit2 = nullptr, *edit3 = nullptr;
  TDBLookupComboBox *combo = nullptr;
  TButton *other = nullptr;
  std::vector<std::string> errors;
  int beeps = 0;
  int clicks = 0;
  std::int64_t now = 100000;
};
