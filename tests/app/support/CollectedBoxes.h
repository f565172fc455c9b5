#pragma once
// The texts of the program's error boxes, kept instead of shown while the
// object lives: what a test of the window over a failing server counts and
// reads. A fixture takes it as a base after MainWindowFixture.
#include "app/CriticalBox.h"

#include <QString>

#include <string>
#include <vector>

class CollectedBoxes {
protected:
  CollectedBoxes() {
    setCriticalBoxHook([this](const QString &, const QString &text) { boxes.push_back(text.toStdString()); });
  }
  ~CollectedBoxes() { setCriticalBoxHook(nullptr); }
  CollectedBoxes(const CollectedBoxes &) = delete;
  CollectedBoxes &operator=(const CollectedBoxes &) = delete;

  std::vector<std::string> boxes;
};
