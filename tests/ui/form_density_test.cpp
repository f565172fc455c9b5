// The density rule on the real window: the window is built by a small
// program (programs/form_probe.cpp) on an offscreen screen of a chosen
// density, and what it reports is checked.
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {
// The probe's lines, by their first word; what it said on standard error
// goes to `said`. `fontConfig`, when given, is the only font configuration it reads.
std::map<std::string, std::vector<int>> probe(int pixelsPerInch, std::string *said = nullptr,
                                              const std::filesystem::path &fontConfig = {}) {
  TestDatabase db;
  db.createProducts();
  db.createStock();
  const TempDir config;
  std::ofstream(config / "screen.json") << R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1920,)"
                                        << R"( "height": 1080, "logicalDpi": )" << pixelsPerInch << "}]}";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM",
                     QString::fromStdString("offscreen:configfile=" + (config / "screen.json").string()));
  if (!fontConfig.empty())
    environment.insert("FONTCONFIG_FILE", QString::fromStdString(fontConfig.string()));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QString::fromStdString(
                    (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "form_probe").string()),
                {});
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  if (said)
    *said = QString::fromUtf8(process.readAllStandardError()).toStdString();
  std::map<std::string, std::vector<int>> lines;
  for (const QString &line :
       QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    QStringList words = line.split(' ');
    const std::string name = words.takeFirst().toStdString();
    for (const QString &word : words)
      lines[name].push_back(word.toInt());
  }
  return lines;
}
} // namespace

TEST(FormDensity, At120PixelsPerInchTheFontAndEveryEdgeGrow) {
  auto shown = probe(120);
  EXPECT_EQ(shown["font"], (std::vector<int>{14, 16}));
  EXPECT_EQ(shown["frame"], (std::vector<int>{192, 114, 696, 480})); // the outer size is not scaled
  EXPECT_EQ(shown["DBGrid1"], (std::vector<int>{10, 98, 365, 149}));
  EXPECT_EQ(shown["DBGrid2"], (std::vector<int>{10, 354, 808, 148}));
  EXPECT_EQ(shown["InsertButton"], (std::vector<int>{423, 246, 93, 31}));
  EXPECT_EQ(shown["EditButton"], (std::vector<int>{542, 246, 92, 31})); // edges rounded, not widths
  EXPECT_EQ(shown["DBLookupComboBox1"], (std::vector<int>{423, 199, 258, 26}));
  // Edits fit their height to the font; labels scale their font and fit their caption.
  EXPECT_EQ(shown["DBEdit1"], (std::vector<int>{423, 71, 405, 24}));
  ASSERT_EQ(shown["Label1"].size(), 5u);
  EXPECT_EQ(shown["Label1"][0], 10);
  EXPECT_EQ(shown["Label1"][1], 59);
  EXPECT_EQ(shown["Label1"][4], 20);
  EXPECT_EQ(shown["scrollbars"], (std::vector<int>{1, 1}));
}

TEST(FormDensity, At100PixelsPerInchNothingIsScaled) {
  std::string said;
  auto shown = probe(100, &said);
  EXPECT_EQ(said.find("is not installed"), std::string::npos) << said;
  EXPECT_EQ(shown["font"], (std::vector<int>{11, 13}));
  EXPECT_EQ(shown["DBGrid1"], (std::vector<int>{8, 80, 297, 121}));
  EXPECT_EQ(shown["DeleteButton"], (std::vector<int>{504, 240, 75, 25}));
  EXPECT_EQ(shown["Label1"].back(), 16);
  EXPECT_EQ(shown["scrollbars"], (std::vector<int>{0, 0}));
}

// On a machine with plain DejaVu Sans only, the window falls back to it and
// the program says so, once.
TEST(FormDensity, WithoutTheWindowFontTheProgramSaysSoOnceAndFallsBack) {
  const std::filesystem::path dejaVu = "/usr/share/fonts/truetype/dejavu";
  if (!std::filesystem::exists(dejaVu / "DejaVuSans.ttf") ||
      !std::filesystem::exists(dejaVu / "DejaVuSans-Bold.ttf"))
    GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed in " << dejaVu;
  const TempDir fonts;
  std::filesystem::create_directory(fonts / "only");
  for (const char *file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
    std::filesystem::create_symlink(dejaVu / file, fonts / "only" / file);
  std::ofstream(fonts / "fonts.conf")
      << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << (fonts / "only").string()
      << "</dir>\n  <cachedir>" << (fonts / "cache").string() << "</cachedir>\n</fontconfig>\n";
  std::string said;
  auto shown = probe(96, &said, fonts / "fonts.conf");
  EXPECT_EQ(shown["font"], (std::vector<int>{11, 13})); // the same heights: the layout holds
  const std::string note = "\"DejaVu Sans Condensed\" is not installed";
  ASSERT_NE(said.find(note), std::string::npos) << said;
  EXPECT_EQ(said.find(note, said.find(note) + 1), std::string::npos) << said;
  EXPECT_NE(said.find("\"DejaVu Sans\" is drawn in its place"), std::string::npos) << said;
}
