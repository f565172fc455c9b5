#pragma once
#include <QString>

#include <functional>

// The standard message box with the stop icon and one OK button, through
// which both failure boxes reach the user. Tests read and answer it:
// - in the same process, a hook set with setCriticalBoxHook() is called
//   instead of showing the box;
// - for the program run as a process, the environment variable
//   SKLAD_BOX_LOG=<file> makes every box append "BOX <title>\n<text>\nEND\n"
//   to that file and be answered at once with OK, without showing.
void showCriticalBox(const QString &title, const QString &text);

using CriticalBoxHook = std::function<void(const QString &title, const QString &text)>;
// An empty hook shows the real box again.
void setCriticalBoxHook(CriticalBoxHook hook);
