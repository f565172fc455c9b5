// Reading window definitions: the text format, the failures a bad
// definition gives, and the building steps in their order.
#include "data/Session.h"
#include "data/Table.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/FormDefinition.h"
#include "ui/FormErrors.h"
#include "ui/FormReader.h"
#include "ui/Label.h"

#include <QApplication>
#include <QFontInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace {
// A window class of its own, built from text instead of a resource.
class TTestForm : public TForm {
public:
  // The class name given to TForm is what a definition's first line is checked against, as in
  // "Invalid class TOther for TTestForm". Publishing ties the names a definition uses to the two
  // pointers and the handler, so the reader can fill Go when it creates that component and can
  // resolve "OnClick = GoClick". This has to be in place before read() runs.
  TTestForm() : TForm("TTestForm") {
    publish("Caption1", Caption1);
    publish("Go", Go);
    publishMethod("GoClick", [this](QObject *sender) { clickedBy = sender; });
  }
  // Null until a definition holding a component of this name has been read, so a test can tell a
  // bound member from an unbound one.
  TLabel *Caption1 = nullptr;
  TButton *Go = nullptr;
  QObject *clickedBy = nullptr;
};

// Reads the definition into a fresh form and returns the failure as "Class: message", for example
// "EReadError: Component Nobody not found". A definition that loads gives "no failure", so a
// missing error shows up as an ordinary text mismatch. An exception not derived from Exception
// passes on to the test framework.
std::string failureOf(const std::string &definition) {
  TTestForm form;
  try {
    TFormReader(form).read(definition);
  } catch (const Exception &e) {
    return std::string(e.className()) + ": " + e.what();
  }
  return "no failure";
}
} // namespace

// Parsing yields a plain tree and needs no form, so the classes named here are not looked up. The
// doubled quote in 'It''s ok' stands for one quote, and the bracketed set becomes a list of names.
TEST(FormDefinition, ReadsComponentsPropertiesItemsAndValueKinds) {
  const TFormNode root = parseFormDefinition("# a comment\n"
                                             "object Form1: TTestForm\n"
                                             "  Left = -12\n"
                                             "  Caption = 'It''s ok'\n"
                                             "  Font.Style = [fsBold, fsItalic]\n"
                                             "  object Table: TTable\n"
                                             "    Active = True\n"
                                             "    object F: TStringField\n"
                                             "    end\n"
                                             "  end\n"
                                             "  object G: TDBGrid\n"
                                             "    item Columns\n"
                                             "      FieldName = 'Naim'\n"
                                             "    end\n"
                                             "  end\n"
                                             "end\n");
  EXPECT_EQ(root.name, "Form1");
  EXPECT_EQ(root.className, "TTestForm");
  // Stops the test here on a wrong count, because the lines below index into the list. The comment
  // line in the text must not count as a property.
  ASSERT_EQ(root.properties.size(), 3u);
  EXPECT_EQ(root.properties[0].value.kind, TFormValue::Kind::Integer);
  EXPECT_EQ(root.properties[0].value.integer, -12);
  EXPECT_EQ(root.properties[1].value.text, "It's ok");
  EXPECT_EQ(root.properties[2].value.names, (std::vector<std::string>{"fsBold", "fsItalic"}));
  ASSERT_EQ(root.children.size(), 2u);
  // True stays a bare name in the tree; the parser gives it no boolean kind of its own.
  EXPECT_EQ(root.children[0].properties[0].value.kind, TFormValue::Kind::Name);
  EXPECT_EQ(root.children[0].children[0].className, "TStringField");
  // Items share the children list with nested objects and are told apart by isItem; their name is
  // the word after "item".
  EXPECT_TRUE(root.children[1].children[0].isItem);
  EXPECT_EQ(root.children[1].children[0].name, "Columns");
}

TEST(FormDefinition, BadTextNamesItsLine) {
  const std::pair<const char *, const char *> cases[] = {
      {"object A: TTestForm\n  Caption = 'open\nend\n", "Line 2: unterminated text"},
      {"object A: TTestForm\n  Left = 12x\nend\n", "Line 2: bad number '12x'"},
      {"object A: TTestForm\n  Left\nend\n", "Line 2: expected 'Property = value'"},
      {"object A: TTestForm\n", "Line 1: missing 'end'"},
      {"end\n", "Line 1: 'end' without a block"},
      {"object A TTestForm\nend\n", "Line 1: expected 'object Name: TClass'"},
      {"object A: TTestForm\nend\nobject B: TTestForm\nend\n", "Line 3: text after the last 'end'"},
      {"", "Line 0: no component"},
  };
  for (const auto &[text, message] : cases) {
    try {
      parseFormDefinition(text);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no failure for " << text;
    } catch (const EReadError &e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

// A bad property or event name, or a value of the wrong type, is reported with its full path, such
// as Form1.B.Left. Failures about a component as a whole carry no path. The two DataSet cases
// differ in this way: Nobody names no component, so the lookup itself fails, while L is found but
// is a label, so the assignment fails as an invalid value of Form1.S.DataSet.
TEST(FormReader, BadDefinitionsFailWithWhatIsWrong) {
  const std::pair<const char *, const char *> cases[] = {
      {"object Form1: TOther\nend\n", "EReadError: Invalid class TOther for TTestForm"},
      {"object Form1: TTestForm\n  object X: TNoSuchClass\n  end\nend\n",
       "EReadError: Class TNoSuchClass not found"},
      {"object Form1: TTestForm\n  Colour = 1\nend\n",
       "EReadError: Error reading Form1.Colour: Property Colour does not exist"},
      {"object Form1: TTestForm\n  object B: TButton\n    Left = 'far'\n  end\nend\n",
       "EReadError: Error reading Form1.B.Left: Invalid property value"},
      {"object Form1: TTestForm\n  object B: TButton\n    OnClick = Missing\n  end\nend\n",
       "EReadError: Error reading Form1.B.OnClick: Method Missing does not exist"},
      {"object Form1: TTestForm\n  object S: TDataSource\n    DataSet = Nobody\n  end\nend\n",
       "EReadError: Component Nobody not found"},
      {"object Form1: TTestForm\n  object L: TLabel\n  end\n  object S: TDataSource\n    DataSet = L\n  "
       "end\nend\n",
       "EReadError: Error reading Form1.S.DataSet: Invalid property value"},
      {"object Form1: TTestForm\n  object L: TLabel\n  end\n  object L: TLabel\n  end\nend\n",
       "EReadError: A component named L already exists"},
      {"object Form1: TTestForm\n  object F: TStringField\n  end\nend\n",
       "EReadError: A field belongs inside a data set"},
  };
  for (const auto &[definition, failure] : cases)
    EXPECT_EQ(failureOf(definition), failure) << definition;
}

TEST(FormReader, BindsPublishedMembersAndEventMethodsByName) {
  TTestForm form;
  TFormReader(form).read("object Form1: TTestForm\n"
                         "  Caption = 'Test'\n"
                         "  object Caption1: TLabel\n"
                         "    Caption = 'Товар'\n"
                         "  end\n"
                         "  object Go: TButton\n"
                         "    OnClick = GoClick\n"
                         "  end\n"
                         "end\n");
  ASSERT_NE(form.Caption1, nullptr);
  ASSERT_NE(form.Go, nullptr);
  EXPECT_EQ(form.Caption1->text(), "Товар");
  EXPECT_EQ(form.windowTitle(), "Test");
  // The click goes through the handler that read() attached by name, and the sender it passes on
  // must be the button itself.
  form.Go->click();
  EXPECT_EQ(form.clickedBy, form.Go);
}

// What the process writes to its standard error while `run` runs.
std::string standardErrorOf(const std::function<void()> &run) {
  const TempDir dir;
  const std::string file = (dir / "stderr").string();
  // Text still buffered from before must go to the real standard error, not into the file.
  std::fflush(stderr);
  // Keeps a second descriptor on the real standard error, the way back once descriptor 2 has been
  // replaced.
  const int saved = dup(STDERR_FILENO);
  const int captured = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Redirecting the descriptor itself catches writers that bypass the C stream as well. Descriptor
  // 2 then holds the file open, so the first descriptor can be closed.
  dup2(captured, STDERR_FILENO);
  close(captured);
  run();
  // Must come before the descriptor is restored, or text still buffered would miss the file.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::stringstream text;
  // With an empty file this inserts nothing and sets the stream's fail bit, but str() still
  // returns the empty string that the quiet case expects.
  text << std::ifstream(file).rdbuf();
  return text.str();
}

// The definition names the missing font twice and is built twice, so four requests must give a
// single message.
TEST(FormReader, AFontNotInstalledIsNamedOnceOnStandardErrorAndAnotherDrawsInstead) {
  const std::string definition = "object Form1: TTestForm\n"
                                 "  Font.Name = 'Sklad Missing Test Face'\n"
                                 "  Font.Height = -11\n"
                                 "  object Caption1: TLabel\n"
                                 "    Font.Name = 'Sklad Missing Test Face'\n"
                                 "  end\n"
                                 "end\n";
  const std::string said = standardErrorOf([&] {
    // The second form shows that the reader's memory of a reported font outlives the form that
    // first asked for it.
    for (int built = 0; built < 2; ++built) {
      TTestForm form;
      TFormReader(form).read(definition);
      EXPECT_NE(QFontInfo(form.font()).family(), "Sklad Missing Test Face");
    }
  });
  const std::string name = "\"Sklad Missing Test Face\" is not installed";
  ASSERT_NE(said.find(name), std::string::npos) << said;
  // Searching again from one character past the first hit finds a second mention, if there is one.
  EXPECT_EQ(said.find(name, said.find(name) + 1), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  // The message must also name the family that Qt picks in place of the missing one.
  EXPECT_NE(said.find(QFontInfo(QFont("Sklad Missing Test Face")).family().toStdString()), std::string::npos)
      << said;
  // An installed font is taken without a word.
  EXPECT_EQ(standardErrorOf([] {
              TTestForm form;
              TFormReader(form).read("object Form1: TTestForm\n  Font.Name = 'DejaVu Sans'\nend\n");
            }),
            "");
}

// build() looks for a resource under the form's class name, unlike read(), which is handed its
// text. TTestForm has no such resource.
TEST(FormReader, ResourceOfAClassWithoutOneIsNotFound) {
  TTestForm form;
  try {
    form.build();
    FAIL() << "no failure";
  } catch (const EResNotFound &e) {
    EXPECT_STREQ(e.what(), "Resource TTestForm not found");
  }
}

// Setting Active in a definition does not open the table on the spot: the tables open one after
// another once the components exist. The second part shows this, since B can be looked up there
// although opening A has already failed.
TEST(FormReader, TablesOpenInTheirLoadedStepsInOrderAndAFailureStopsTheRest) {
  const char *definition = "object Form1: TTestForm\n"
                           "  object A: TTable\n"
                           "    DatabaseName = 'FIRMA'\n"
                           "    TableName = 'NAIM.db'\n"
                           "    Active = True\n"
                           "  end\n"
                           "  object B: TTable\n"
                           "    DatabaseName = 'FIRMA'\n"
                           "    TableName = 'NALICH.DB'\n"
                           "    Active = True\n"
                           "  end\n"
                           "end\n";
  {
    // Declared before the form so that it is destroyed after it: the tables go while their
    // database is still there.
    TestDatabase db;
    db.createProducts();
    db.createStock();
    TTestForm form;
    TFormReader(form).read(definition);
    EXPECT_TRUE(form.component<TTable>("A")->active());
    EXPECT_TRUE(form.component<TTable>("B")->active());
  }
  // The session is shared by the three parts, so it is shut down after each, once that part's form
  // and database are gone.
  Session().shutdown();
  {
    TestDatabase db;
    db.createStock(); // the first table is missing: the second is never opened
    TTestForm form;
    // The form is declared outside the throwing statement, so it survives the exception and its
    // components can still be examined.
    EXPECT_THROW(TFormReader(form).read(definition), EDBEngineError);
    EXPECT_FALSE(form.component<TTable>("A")->active());
    EXPECT_FALSE(form.component<TTable>("B")->active());
  }
  Session().shutdown();
  {
    TestDatabase db;
    db.createProducts(); // the second fails after the first opened
    TTestForm form;
    EXPECT_THROW(TFormReader(form).read(definition), EDBEngineError);
    EXPECT_TRUE(form.component<TTable>("A")->active()); // closed when the half-built window goes
    EXPECT_FALSE(form.component<TTable>("B")->active());
  }
  Session().shutdown();
}
