// What a user waits for on a server is round trips: the real window over a
// server database, each action of the user's counted by the engine's count
// of round trips (dbe_postgresql_round_trips). A stock table of a few
// hundred records over forty products, so that moves cross products and the
// grids scroll. The bounds are what the engine holds to now, so that a
// change that costs a user more waiting shows here; none depends on the
// size of the tables (window-bench shows them at 10^6 records).
#include "dbengine.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <QScrollBar>

#include <chrono>
#include <functional>

namespace {
class RoundTrips : public MainWindowFixture {
protected:
  void SetUp() override {
    if (!db.onServer())
      GTEST_SKIP() << "round trips are counted on a server: SKLAD_TEST_DRIVER=postgresql with a server";
    db.createProducts();
    db.createStock();
    db.exec("NAIM.db", "INSERT INTO \"NAIM\" SELECT 'Товар ' || lpad(n::text, 2, '0'), n % 9 + 1 "
                       "FROM generate_series(1, 40) n");
    db.exec("NALICH.DB", "INSERT INTO \"NALICH\" SELECT 'Товар ' || lpad((n % 40 + 1)::text, 2, '0'), "
                         "'Модель ' || n, n % 100, n * 1.25 FROM generate_series(1, 400) n");
    build();
    show();
    form->DBGrid2->setFocus();
    QCoreApplication::processEvents();
  }

  // The round trips of one action, with everything it leaves for the event loop.
  unsigned long long tripsOf(const std::function<void()> &action) {
    QCoreApplication::processEvents();
    const unsigned long long before = dbe_postgresql_round_trips();
    action();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return dbe_postgresql_round_trips() - before;
  }
  void gridKey(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(form->DBGrid2, k, modifiers);
  }
  void typeAhead(const QString &ch) {
    QTest::sendKeyEvent(QTest::Press, form->DBLookupComboBox1, Qt::Key_unknown, ch, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, form->DBLookupComboBox1, Qt::Key_unknown, ch, Qt::NoModifier);
  }
  void changeQuantity() {
    form->DBEdit2->setFocus();
    form->DBEdit2->selectAll();
    QTest::keyClicks(form->DBEdit2, "7");
  }
  void typeNewRecord() {
    click(form->InsertButton);
    form->DBLookupComboBox1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down);
    form->DBEdit1->setFocus();
    QTest::keyClicks(form->DBEdit1, "New");
    changeQuantity();
    form->DBEdit3->setFocus();
    QTest::keyClicks(form->DBEdit3, "5");
  }
};

struct Case {
  const char *action;
  std::function<void()> setup, act;
  unsigned long long most;
};
} // namespace

TEST_F(RoundTrips, EachActionOfTheWindowTakesFew) {
  TTable &stock = *form->Table2;
  const Case cases[] = {
      {"Down within one product", [] {}, [&] { gridKey(Qt::Key_Down); }, 1},
      {"Down onto another product", [&] { stock.setRecNo(10); }, [&] { gridKey(Qt::Key_Down); }, 1},
      {"Page Down", [&] { stock.first(); }, [&] { gridKey(Qt::Key_PageDown); }, 1},
      {"Ctrl+End", [&] { stock.first(); }, [&] { gridKey(Qt::Key_End, Qt::ControlModifier); }, 1},
      {"Ctrl+Home", [&] { stock.last(); }, [&] { gridKey(Qt::Key_Home, Qt::ControlModifier); }, 1},
      {"the thumb released at the middle", [&] { stock.first(); },
       [&] {
         QScrollBar *bar = form->DBGrid2->verticalScrollBar();
         bar->setSliderDown(true);
         bar->setSliderPosition(200);
         bar->setSliderDown(false);
       },
       1},
      {"a type-ahead key in the closed combo box",
       [&] {
         form->DBLookupComboBox1->setFocus();
         QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Escape);
       },
       [&] { typeAhead("Т"); }, 1},
      {"Изменить", [&] { stock.setRecNo(100); }, [&] { click(form->EditButton); }, 1},
      {"Отменить", [&] { stock.setRecNo(100), changeQuantity(); }, [&] { click(form->CancelButton); }, 1},
      {"Запомнить", [&] { stock.setRecNo(100), changeQuantity(); }, [&] { click(form->PostButton); }, 1},
      {"Запомнить a new record", [&] { stock.setRecNo(100), typeNewRecord(); },
       [&] { click(form->PostButton); }, 1},
      {"Удалить, answered Yes",
       [&] {
         stock.setRecNo(100);
         answer = mrYes;
       },
       [&] { click(form->DeleteButton); }, 1},
  };
  auto tripsOfCase = [&](const Case &c) {
    c.setup();
    const unsigned long long trips = tripsOf([&] { c.act(); });
    if (stock.state() != TDataSetState::Browse)
      stock.cancel();
    return trips;
  };
  for (const Case &c : cases) {
    // The second time, as a user repeats it: the first may prepare the statements.
    tripsOfCase(c);
    unsigned long long trips = tripsOfCase(c);
    // A table's position sketch, which numbers its records without counting
    // them, is built on a thread of its own after the table's first question,
    // slowly on a busy machine: until then an action may cost more.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         trips > c.most && std::chrono::steady_clock::now() < deadline;) {
      QTest::qWait(20);
      trips = tripsOfCase(c);
    }
    EXPECT_LE(trips, c.most) << c.action << ": " << trips;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}
