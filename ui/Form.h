#pragma once
#include "ui/FormComponent.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QObject;
class QScrollArea;

// A window built from its definition resource (":/forms/<class>.form"): it
// owns every component on it, places the controls on a client area that
// shows scroll bars whenever it is smaller than the controls' extent, and
// binds its published members and event methods to the components of the
// same names. A window class publishes them in its constructor.
class TForm : public QWidget {
public:
  explicit TForm(std::string className);
  ~TForm() override;

  const std::string &className() const { return className_; }

  // Reads the definition, binds the members, applies the density rule and
  // runs the loaded steps. EResNotFound when there is no definition; any
  // failure leaves the window half-built, to be destroyed by the caller.
  void build();

  // -- Components --------------------------------------------------------
  const std::vector<TFormComponent> &components() const { return components_; }
  const TFormComponent *findComponent(const std::string &name) const;
  template <class T> T *component(const std::string &name) const {
    const TFormComponent *c = findComponent(name);
    return c ? c->as<T>() : nullptr;
  }
  TFormComponent &componentAt(std::size_t index) { return components_[index]; }
  void addComponent(TFormComponent component);

  // The widget the controls stand on; its origin is the client area's top left while unscrolled.
  QWidget *client() const { return client_; }
  QScrollArea *clientArea() const { return scrollArea_; }
  // The right and bottom edges of the controls, the range the scroll bars move over.
  QSize contentExtent() const;
  void updateContentExtent();

  // The outer rectangle, frame and title bar included, the definition gives.
  void setDesignedFrame(const QRect &frame);
  QRect designedFrame() const { return designedFrame_; }

  // An event method by name, for OnClick = InsertButtonClick; empty when none.
  std::function<void(QObject *sender)> eventMethod(const std::string &name) const;
  // Binds published members to the components of their names.
  void bindPublished();

protected:
  template <class T> void publish(const std::string &name, T *&member) {
    binders_.emplace_back(name, [&member, name](const TFormComponent &c) {
      member = c.as<T>();
      return member != nullptr;
    });
  }
  void publishMethod(const std::string &name, std::function<void(QObject *sender)> method) {
    methods_[name] = std::move(method);
  }

  bool event(QEvent *event) override;

private:
  void applyDesignedFrame();

  std::string className_;
  // Made in the constructor's body: making a child sends this window events,
  // which must find every member set.
  QScrollArea *scrollArea_ = nullptr;
  QWidget *client_ = nullptr;
  std::vector<TFormComponent> components_;
  std::vector<std::pair<std::string, std::function<bool(const TFormComponent &)>>> binders_;
  std::map<std::string, std::function<void(QObject *)>> methods_;
  QRect designedFrame_;
  bool frameFitted_ = false;
};
