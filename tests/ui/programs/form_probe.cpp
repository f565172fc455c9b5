// Builds the real main window over the database that DBENGINE_CONFIG names,
// on whatever screen the platform gives (a test sets the offscreen
// platform's density), and prints what the density rule made of it:
//   font <window font pixel size> <height of "0">
//   frame <x> <y> <width> <height>
//   <control> <x> <y> <width> <height> [font pixel size]
//   scrollbars <horizontal 0|1> <vertical 0|1>
#include "ui/Label.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication application(argc, argv);
  try {
    TForm1 form;
    Form1 = &form;
    form.build();
    form.show();
    QApplication::processEvents();
    std::printf("font %d %d\n", form.font().pixelSize(), QFontMetrics(form.font()).height());
    const QRect frame = form.frameGeometry();
    std::printf("frame %d %d %d %d\n", frame.x(), frame.y(), frame.width(), frame.height());
    for (const TFormComponent &c : form.components()) {
      if (!c.control)
        continue;
      const QRect g = c.control->geometry();
      std::printf("%s %d %d %d %d", c.name.c_str(), g.x(), g.y(), g.width(), g.height());
      if (dynamic_cast<TLabel *>(c.control))
        std::printf(" %d", c.control->font().pixelSize());
      std::printf("\n");
    }
    std::printf("scrollbars %d %d\n", form.clientArea()->horizontalScrollBar()->isVisible(),
                form.clientArea()->verticalScrollBar()->isVisible());
    Form1 = nullptr;
  } catch (const std::exception &failure) {
    std::printf("failure %s\n", failure.what());
    return 1;
  }
  return 0;
}
