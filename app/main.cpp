// The program entry: prepares the run-time, makes the application object,
// builds the main window, runs the event loop and takes everything down.
#include "app/Application.h"
#include "data/FormatSettings.h"
#include "ui/Unit1.h"

#include <clocale>
#include <cstdlib>

int main(int, char **argv) {
  // The density rule scales the window itself; Qt must not scale it again.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  std::setlocale(LC_ALL, "");
  readFormatSettings();
  // Qt sees the program name only: the program takes no arguments.
  int qtArgc = 1;
  char *qtArgv[] = {argv[0], nullptr};
  TApplication application(qtArgc, qtArgv);
  return application.execute([&application] { application.createForm(Form1); });
}
