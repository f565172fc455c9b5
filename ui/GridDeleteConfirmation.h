#pragma once
#include <functional>

class QWidget;

// The question a grid asks before Ctrl+Del deletes a record: "Delete record?"
// with OK and Cancel. True unless the answer is Cancel.
bool confirmGridDelete(QWidget *parent);
// Tests answer the question in advance (true: OK); an empty function asks the user again.
void setGridDeleteAnswer(std::function<bool()> answer);
