#pragma once
#include "data/Field.h"
#include "data/FieldRules.h"

#include <Qt>

class QKeyEvent;
class QWidget;

// Small pieces shared by the data-aware entry controls (edit and lookup box).

// The character a key types (code 32 or above), or 0 for a key that types
// none (Enter, Esc, Backspace, Delete, arrows, Ctrl+letter).
char32_t typedCharacter(const QKeyEvent *event);
// Whether a key changes an edit box's text: a typed character, Backspace,
// Delete, and the keys that paste, cut, undo, redo or delete words and lines.
bool changesText(const QKeyEvent *event);
Qt::Alignment qtAlignment(TAlignment alignment);
// A post's focus request for a control's field: a shown and enabled control
// takes the focus, and then no other control is asked.
bool takeFocusOnRequest(QWidget &control);
