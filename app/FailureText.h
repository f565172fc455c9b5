#pragma once
#include <QString>

#include <cstdint>

// The error box's text: the message with a "." appended when the code of its
// last character is greater than that of "." (so "abc" and "abc?" get one,
// "abc)" and "abc " do not).
QString errorBoxText(const QString &message);

// The start-up failure box's text: "Exception <class> in module <module> at
// <offset as 8 upper-case hex digits>.\n<message>" with "." after a message
// that is not empty and does not end in ".", cut at 1023 characters.
QString startupFailureText(const QString &className, const QString &moduleName, std::uintptr_t offset,
                           const QString &message);
