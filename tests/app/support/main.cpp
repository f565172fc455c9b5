// The application tests' entry: the program's own application object on the
// offscreen platform, then every test.
#include "app/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  testing::InitGoogleTest(&argc, argv);
  int qtArgc = 1;
  TApplication application(qtArgc, argv);
  return RUN_ALL_TESTS();
}
