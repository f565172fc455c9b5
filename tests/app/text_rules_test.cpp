// The texts the shell forms: the title from the program file's name, the
// error box's full stop, and the start-up failure box.
#include "app/Application.h"
#include "app/FailureText.h"
#include "app/ProgramTitle.h"

#include <gtest/gtest.h>

// The directory is dropped first, so the stops in "/dir.with.dots/PROG" do not count. The first
// letter keeps its case: "STOCK.EXE" gives "Stock", while "stock.old.exe" gives "stock". A name
// that begins with a stop leaves an empty title.
TEST(ProgramTitle, IsTheFileNameCutAtItsFirstStopWithTheRestInLowerCase) {
  const std::pair<const char *, const char *> cases[] = {
      {"/opt/app/STOCK.EXE", "Stock"}, {"/home/user/stock.old.exe", "stock"},
      {"/usr/bin/Sklad", "Sklad"},     {"sklad", "sklad"},
      {"/usr/bin/СКЛАД", "Склад"},     {"/usr/bin/склад.bin", "склад"},
      {"/usr/bin/ÄPFEL", "Äpfel"},     {"/dir.with.dots/PROG", "Prog"},
      {"/usr/bin/.hidden", ""},
  };
  for (const auto &[path, title] : cases)
    EXPECT_EQ(programTitle(QString::fromUtf8(path)).toStdString(), title) << path;
}

// The running file here is the test itself, and its name is already in lower case, so title and
// file name agree.
TEST(ProgramTitle, OfTheRunningProgramComesFromItsFile) {
  EXPECT_EQ(programFileName().toStdString(), "text_rules_test");
  EXPECT_EQ(Application()->title().toStdString(), "text_rules_test");
  EXPECT_EQ(QApplication::applicationName().toStdString(), "text_rules_test");
}

// The stop has code 46. A space (32), "!" (33), ")" (41), "," (44) and "-" (45) lie below it and
// get none, while "/" (47), ":" (58) and "?" (63) lie above and do. An empty text stays empty.
TEST(ErrorBoxText, GetsAStopWhenTheLastCharacterCodeIsAboveTheStop) {
  const std::pair<const char *, const char *> cases[] = {
      {"abc", "abc."},
      {"abc.", "abc."},
      {"abc!", "abc!"},
      {"abc)", "abc)"},
      {"abc ", "abc "},
      {"abc?", "abc?."},
      {"abc-", "abc-"},
      {"abc,", "abc,"},
      {"abc/", "abc/."},
      {"abc:", "abc:."},
      {"abc1", "abc1."},
      {"запись", "запись."},
      {"abc\n", "abc\n"},
      {"", ""},
      {"Field 'Модель' must have a value", "Field 'Модель' must have a value."},
      {"Table2: Cannot perform this operation on an empty dataset",
       "Table2: Cannot perform this operation on an empty dataset."},
  };
  for (const auto &[message, shown] : cases)
    EXPECT_EQ(errorBoxText(QString::fromUtf8(message)).toStdString(), shown) << message;
}

// The rule differs from the error box's: a stop follows whatever is not a stop already, so "abc)"
// becomes "abc)." here. An empty message adds nothing after the header, and the address 0x1A2B is
// padded to eight digits.
TEST(StartupFailureText, NamesClassModuleAndAddressAndEndsInAStop) {
  struct Case {
    const char *message;
    const char *second;
  };
  const Case cases[] = {
      {"abc)", "abc)."},
      {"abc.", "abc."},
      {"abc ", "abc ."},
      {"", ""},
      {"An error occurred while attempting to initialize the database engine (error $2108)",
       "An error occurred while attempting to initialize the database engine (error $2108)."},
  };
  for (const Case &c : cases)
    EXPECT_EQ(
        startupFailureText("EDBEngineError", "sklad", 0x1A2B, QString::fromUtf8(c.message)).toStdString(),
        std::string("Exception EDBEngineError in module sklad at 00001A2B.\n") + c.second)
        << c.message;
}

// The header takes 49 characters with its line break, which leaves 974 of the 3000 letters. The
// cut takes the end of the text, so no closing stop remains.
TEST(StartupFailureText, IsCutAt1023Characters) {
  const QString text = startupFailureText("Exception", "sklad", 0xFFFFFFFF, QString(3000, QChar(0x0416)));
  EXPECT_EQ(text.size(), 1023);
  EXPECT_TRUE(text.startsWith("Exception Exception in module sklad at FFFFFFFF.\n"));
  EXPECT_EQ(text.back(), QChar(0x0416));
}
