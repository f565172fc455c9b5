#pragma once
#include <QFont>

// The main window's font, as its window definition names it: widgets tested
// on a window of their own are drawn in it, whatever other fonts the machine has.
QFont mainWindowFont();
