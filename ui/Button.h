#pragma once
#include <QPushButton>

#include <functional>

// A push button: a caption and the handler its click runs. Space, and Enter
// without Shift, Ctrl or Alt, click the focused button; the arrow keys move
// the focus along the tab order (Right and Down forward, Left and Up back).
// A mouse press first takes the focus; if the control being left keeps it
// (it refused its text), the press is dropped and nothing is clicked. The
// button never disables itself, and it is never a default or cancel button.
class TButton : public QPushButton {
public:
  explicit TButton(QWidget *parent = nullptr);

  // Runs on every click; a failure it raises goes to the error box.
  std::function<void()> onClick;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
};
