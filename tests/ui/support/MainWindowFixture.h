#pragma once
// The real main window TForm1, built from its definition over a test
// database holding the given rows, as the program builds it. Questions of
// the message dialog are answered with `answer` and recorded; failures that
// reach the error reporter are recorded in `errors` (tests of the whole
// application let its error box record them instead).
#include "data/DataSet.h"
#include "data/FloatFields.h"
#include "data/IntegerFields.h"
#include "data/Session.h"
#include "data/StringField.h"
#include "data/Table.h"
#include "tests/support/SqliteFile.h"
#include "tests/support/TestDatabase.h"
#include "tests/ui/support/WindowActivation.h"
#include "ui/Beep.h"
#include "ui/Button.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"
#include "ui/ErrorReporter.h"
#include "ui/Label.h"
#include "ui/MessageDialog.h"
#include "ui/TickCount.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class MainWindowFixture : public testing::Test {
protected:
  explicit MainWindowFixture(bool recordErrors = true) : recordErrors_(recordErrors) {
    if (recordErrors)
      setErrorReporter([this](const std::exception &e) { errors.push_back(e.what()); });
    setBeepHook([this] { ++beeps; });
    setTickCountSource([] { return 100000; }); // type-ahead never times out
    setMessageDialogHook([this](const TMessageRequest &request) {
      questions.push_back(request);
      return answer;
    });
  }
  ~MainWindowFixture() override {
    form.reset();
    Form1 = nullptr;
    Session().shutdown(); // the next test's FIRMA is another directory
    setMessageDialogHook(nullptr);
    setTickCountSource(nullptr);
    setBeepHook(nullptr);
    if (recordErrors_)
      setErrorReporter(nullptr);
  }

  // Both tables with rows as SQL value lists: products "('Молоко', 1)",
  // stock "('Молоко', 'М1', 5, 10.5)"; then the window, built and shown.
  void start(const std::vector<std::string> &products, const std::vector<std::string> &stock) {
    db.createProducts();
    db.addProducts(products);
    db.createStock();
    db.addStock(stock);
    build();
    show();
  }

  // The create-window step as the program runs it.
  void build() {
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->build();
  }

  void show() {
    form->show();
    ASSERT_TRUE(activateWindow(form.get()));
    // The first paint, and what the grids leave for after it (the record counts).
    form->repaint();
    QCoreApplication::processEvents();
  }

  void click(QWidget *control, QPoint at = QPoint(5, 5)) {
    QTest::mouseClick(control, Qt::LeftButton, {}, at);
  }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
  }
  TDataSetState state() const { return form->Table2->state(); }
  std::vector<std::vector<std::string>> storedStock() {
    return SqliteFile(db.file("NALICH.DB"))
        .rows("SELECT Naim, Model, Kolvo, Zena FROM NALICH ORDER BY rowid");
  }

  TestDatabase db;
  std::unique_ptr<TForm1> form;
  std::vector<std::string> errors;
  std::vector<TMessageRequest> questions;
  int answer = mrYes;
  int beeps = 0;

private:
  bool recordErrors_;
};
