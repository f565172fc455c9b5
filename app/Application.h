#pragma once
#include "ui/Form.h"

#include <QApplication>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The application object: the program's title, the windows it owns (the
// first one made is the main window, and closing it ends the program), the
// event-loop boundary at which every failure that leaves an event handler is
// shown in the error box, and the start-up failure box for a failure that
// leaves start-up.
class TApplication : public QApplication {
public:
  // argc must count the program name only: the program never reads its command line.
  TApplication(int &argc, char **argv);
  ~TApplication() override;

  // The title of the taskbar button and of the error box, from the program file's name.
  const QString &title() const { return title_; }

  // The create-window step: the reference names the window while it is
  // built and until the window is destroyed; on a failure the half-built
  // window is destroyed, the reference emptied and the failure passed on.
  template <class T> void createForm(T *&reference) {
    auto form = std::make_unique<T>();
    reference = form.get();
    try {
      form->build();
    } catch (...) {
      reference = nullptr;
      throw;
    }
    adoptForm(std::move(form), [&reference] { reference = nullptr; });
  }
  TForm *mainForm() const { return mainForm_; }

  // Runs start-up (the windows made by startUp), shows the main window and
  // runs the event loop, then takes everything down. Returns the exit code:
  // 0 after a normal end, 1 after a start-up failure (shown in its box).
  int execute(const std::function<void()> &startUp);

  // The error box for a failure raised while an event was handled (EAbort is dropped).
  void handleException(const std::exception &failure);
  // The start-up failure box.
  void showStartupFailure(const std::exception &failure);

  bool notify(QObject *receiver, QEvent *event) override;

protected:
  bool event(QEvent *event) override;

private:
  struct OwnedForm {
    std::unique_ptr<TForm> form;
    std::function<void()> clearReference;
  };
  void adoptForm(std::unique_ptr<TForm> form, std::function<void()> clearReference);
  void showMainForm();
  void destroyForms();

  QString title_;
  std::vector<OwnedForm> forms_;
  TForm *mainForm_ = nullptr;
};

// The program's application object while it exists.
TApplication *Application();
