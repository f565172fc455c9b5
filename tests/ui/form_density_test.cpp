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
// The probe's lines, by their first word.
std::map<std::string, std::vector<int>> probe(int pixelsPerInch) {
  TestDatabase db;
  db.createProducts();
  db.createStock();
  const TempDir config;
  std::ofstream(config / "screen.json") << R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1920,)"
                                        << R"( "height": 1080, "logicalDpi": )" << pixelsPerInch << "}]}";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM",
                     QString::fromStdString("offscreen:configfile=" + (config / "screen.json").string()));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QString::fromStdString(
                    (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "form_probe").string()),
                {});
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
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
  auto shown = probe(100);
  EXPECT_EQ(shown["font"], (std::vector<int>{11, 13}));
  EXPECT_EQ(shown["DBGrid1"], (std::vector<int>{8, 80, 297, 121}));
  EXPECT_EQ(shown["DeleteButton"], (std::vector<int>{504, 240, 75, 25}));
  EXPECT_EQ(shown["Label1"].back(), 16);
  EXPECT_EQ(shown["scrollbars"], (std::vector<int>{0, 0}));
}
