// What a user waits for on a server is round trips: the real window over a
// server database, each action of the user's counted by the engine's count
// of round trips (dbe_postgresql_round_trips). Stock tables of a few hundred
// and of several thousand records over forty and over two thousand
// products, so that moves cross products, the grids scroll and jumps go by
// the position sketch. What one action needs of both tables travels in one
// round trip; a write takes two (see the cases).
#include "dbengine.h"
#include "tests/ui/support/MainWindowFixture.h"

#include <QScrollBar>

#include <chrono>
#include <functional>

namespace {
// Products and stock records.
struct Size {
  int products, stock;
};

class RoundTrips : public MainWindowFixture, public testing::WithParamInterface<Size> {
protected:
  void SetUp() override {
    if (!db.onServer())
      GTEST_SKIP() << "round trips are counted on a server: SKLAD_TEST_DRIVER=postgresql with a server";
    const Size size = GetParam();
    const std::string products = std::to_string(size.products);
    db.createProducts();
    db.createStock();
    db.exec("NAIM.db", "INSERT INTO \"NAIM\" SELECT 'Товар ' || lpad(n::text, 4, '0'), n % 9 + 1 "
                       "FROM generate_series(1, " +
                           products + ") n");
    db.exec("NALICH.DB",
            "INSERT INTO \"NALICH\" SELECT 'Товар ' || lpad((n % " + products +
                " + 1)::text, 4, '0'), 'Модель ' || n, n % 100, n * 1.25 FROM generate_series(1, " +
                std::to_string(size.stock) + ") n");
    const unsigned long long before = dbe_postgresql_round_trips();
    build();
    show();
    startUp = dbe_postgresql_round_trips() - before;
    form->DBGrid2->setFocus();
    QCoreApplication::processEvents();
  }
  unsigned long long startUp = 0; // the round trips of the start to the first paint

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

// Connecting, the session's settings, each table's schema, its first
// window and its count.
TEST_P(RoundTrips, TheWindowStartsInTen) { EXPECT_LE(startUp, 10u); }

TEST_P(RoundTrips, EachActionOfTheWindowTakesOne) {
  TTable &stock = *form->Table2;
  const std::int64_t middle = stock.recordCount() / 2;
  const Case cases[] = {
      {"Down within one product", [] {}, [&] { gridKey(Qt::Key_Down); }, 1},
      {"Down onto another product", [&] { stock.setRecNo(30); }, [&] { gridKey(Qt::Key_Down); }, 1},
      {"Up onto another product", [&] { stock.setRecNo(31); }, [&] { gridKey(Qt::Key_Up); }, 1},
      {"Down held, the grid scrolling", [&] { stock.setRecNo(middle); },
       [&] {
         for (int i = 0; i < 30; ++i)
           gridKey(Qt::Key_Down);
       },
       30},
      {"Page Down held", [&] { stock.first(); },
       [&] {
         for (int i = 0; i < 10; ++i)
           gridKey(Qt::Key_PageDown);
       },
       10},
      {"Page Down", [&] { stock.first(); }, [&] { gridKey(Qt::Key_PageDown); }, 1},
      {"Ctrl+End", [&] { stock.first(); }, [&] { gridKey(Qt::Key_End, Qt::ControlModifier); }, 1},
      {"Ctrl+Home", [&] { stock.last(); }, [&] { gridKey(Qt::Key_Home, Qt::ControlModifier); }, 1},
      {"the thumb released at the middle", [&] { stock.first(); },
       [&] {
         QScrollBar *bar = form->DBGrid2->verticalScrollBar();
         bar->setSliderDown(true);
         bar->setSliderPosition(static_cast<int>(middle));
         bar->setSliderDown(false);
       },
       1},
      {"the thumb released near the end", [&] { stock.first(); },
       [&] {
         QScrollBar *bar = form->DBGrid2->verticalScrollBar();
         bar->setSliderDown(true);
         bar->setSliderPosition(static_cast<int>(middle * 9 / 5));
         bar->setSliderDown(false);
       },
       1},
      // Escape closes the list the case before left open.
      {"opening the list",
       [&] {
         form->DBLookupComboBox1->setFocus();
         QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Escape);
         stock.last();
       },
       [&] { QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Down, Qt::AltModifier); }, 1},
      {"a type-ahead key in the closed combo box",
       [&] {
         form->DBLookupComboBox1->setFocus();
         QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Escape);
       },
       [&] { typeAhead("Т"); }, 1},
      {"a type-ahead key in the closed combo box that finds nothing",
       [&] {
         form->DBLookupComboBox1->setFocus();
         QTest::keyClick(form->DBLookupComboBox1, Qt::Key_Escape);
       },
       [&] { typeAhead("Я"); }, 1},
      {"Изменить", [&] { stock.setRecNo(100); }, [&] { click(form->EditButton); }, 1},
      {"Отменить", [&] { stock.setRecNo(100), changeQuantity(); }, [&] { click(form->CancelButton); }, 1},
      // A write alone reads its transaction's id before its commit, which
      // then travels with the re-read: what became of it is known however
      // the connection breaks.
      {"Запомнить", [&] { stock.setRecNo(100), changeQuantity(); }, [&] { click(form->PostButton); }, 2},
      {"Запомнить a new record", [&] { stock.setRecNo(100), typeNewRecord(); },
       [&] { click(form->PostButton); }, 2},
      {"Удалить, answered Yes",
       [&] {
         stock.setRecNo(100);
         answer = mrYes;
       },
       [&] { click(form->DeleteButton); }, 2},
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
    EXPECT_LE(trips, c.most) << c.action;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrips, testing::Values(Size{40, 400}, Size{2000, 6000}),
                         [](const testing::TestParamInfo<Size> &size) {
                           return std::to_string(size.param.products) + "_" +
                                  std::to_string(size.param.stock);
                         });
