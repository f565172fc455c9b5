#pragma once
#include <QIcon>

// The program's own icon, compiled in at every size the desktop uses, so
// that the window and the taskbar show it wherever the program runs from.
QIcon programIcon();
