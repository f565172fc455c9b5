#pragma once
#include <functional>

class TMessageDialog;

// Answers the next message dialog from inside its own event loop: once it is
// up and active, `answer` runs on it. A dialog the answer leaves open fails
// the test and is ended, so that the test goes on. Call it before the dialog
// is asked for; it returns at once.
void answerNextDialog(std::function<void(TMessageDialog &)> answer);
