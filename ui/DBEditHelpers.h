#pragma once
class QKeyEvent;

// The character a key types (code 32 or above), or 0 for a key that types
// none (Enter, Esc, Backspace, Delete, arrows, Ctrl+letter).
char32_t typedCharacter(const QKeyEvent *event);
