#pragma once
#include "ui/FormDefinition.h"

#include <functional>
#include <string>
#include <vector>

class TForm;
struct TFormComponent;

// Builds a window from its definition: makes every component by its
// registered class name in definition order, gives each its stored
// properties, resolves the references by name after the last component,
// binds the window's published members, applies the density rule and runs
// the loaded steps, the window's first, then the components' in the order
// their reading ended (nested ones before their holder). A failure stops
// the building and passes on.
class TFormReader {
public:
  explicit TFormReader(TForm &form);

  // Reads the window's resource, ":/forms/<class>.form"; EResNotFound without one.
  void read();
  void read(const std::string &definition);

  // -- For the component classes ---------------------------------------
  TForm &form() { return form_; }
  // Runs once every component exists (references, event methods).
  void resolveLater(std::function<void()> step) { resolutions_.push_back(std::move(step)); }
  // The component of a name; EReadError when there is none.
  const TFormComponent &reference(const std::string &name) const;
  // "Error reading Form1.Label1.Caption: <why>".
  [[noreturn]] void fail(const std::string &component, const std::string &property,
                         const std::string &why) const;

private:
  void readRoot(const TFormNode &root);
  void readComponent(const TFormNode &node, int holder);
  void setFormProperty(const TFormProperty &property);
  void orderTabs();
  void applyDensity();

  TForm &form_;
  std::vector<std::function<void()>> resolutions_;
  std::vector<int> loadOrder_; // component indexes, in the order their reading ended
  int designPixelsPerInch_ = 96;
  int designTextHeight_ = 13;
};
