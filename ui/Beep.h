#pragma once
#include <functional>

// The system beep for a refused key. Tests replace the sound with a counter.
void beep();
// Replaces what beep() does; an empty function restores the real beep.
void setBeepHook(std::function<void()> hook);
