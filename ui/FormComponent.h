#pragma once
#include <any>
#include <functional>
#include <memory>
#include <string>

class QWidget;

// One component of a window as its definition made it: its name and class,
// the object itself, and what the window does with it once all components
// are read (its loaded step). Controls are Qt children of the window; the
// other components (data sets, data sources) are owned here, and fields by
// their data set.
struct TFormComponent {
  std::string name;
  std::string className;
  std::any object;              // a pointer of the exact class, T*
  QWidget *control = nullptr;   // set for controls
  std::shared_ptr<void> owned;  // the non-visual components the window owns
  int tabOrder = -1;            // controls that take part in tab order
  std::function<void()> loaded; // the loaded step, if any

  template <class T> T *as() const {
    const auto *pointer = std::any_cast<T *>(&object);
    return pointer ? *pointer : nullptr;
  }
};
