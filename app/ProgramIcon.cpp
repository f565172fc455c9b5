#include "app/ProgramIcon.h"

// The resource lives in a static library: it is registered by hand.
static void registerIconResource() { Q_INIT_RESOURCE(ProgramIcon); }

QIcon programIcon() {
  registerIconResource();
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/sklad-%1.png").arg(size), QSize(size, size));
  return icon;
}
