#pragma once
#include "ui/GridCommand.h"

class QKeyEvent;

// The command a key press gives a data grid: from the grid itself, or from
// its open in-place editor (inEditor), which keeps the keys that edit text.
TGridCommand gridCommandForKey(const QKeyEvent &event, bool inEditor);
