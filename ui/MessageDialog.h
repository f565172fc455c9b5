#pragma once
#include <QDialog>
#include <QLabel>
#include <QString>

#include <functional>
#include <vector>

class TButton;

// The dialog kinds; this program asks only confirmations.
enum class TMsgDlgType { Warning, Error, Information, Confirmation };

// The buttons a question may offer, combined with |.
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;

// The result of each button, and of closing the dialog without one (mrCancel).
constexpr int mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7;

struct TMessageRequest {
  QString message;
  TMsgDlgType type = TMsgDlgType::Confirmation;
  TMsgDlgButtons buttons = 0;
  int helpContext = 0;
};

// Asks a question in a modal dialog and returns the result of the button
// chosen. The window that was active, and its focused control, are active
// again afterwards.
int messageDlg(const QString &message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

// Tests answer questions in advance: the hook gets each request instead of
// the user and returns the result; an empty hook asks the user again.
void setMessageDialogHook(std::function<int(const TMessageRequest &)> hook);

// The question a dialog shows: a screen reader is given it as the dialog's
// description and as a paragraph of text, not a loose label of the window.
class TMessageText : public QLabel {
public:
  using QLabel::QLabel;
};

// The dialog window of one question: the kind's icon and title, the message
// wrapped to at most half the screen's width, and one centred row of
// equally wide buttons in the order Yes, No, OK, Cancel. Enter and Space
// press the focused button, Esc the cancel button, Y and N the Yes and No
// buttons; closing the window answers mrCancel.
class TMessageDialog : public QDialog {
public:
  explicit TMessageDialog(const TMessageRequest &request);

  TButton *button(TMsgDlgBtn which) const;
  TButton *defaultButton() const { return default_; }
  TButton *cancelButton() const { return cancel_; }

  void reject() override; // the close box and the system's close command

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool event(QEvent *event) override;

private:
  void centreOnScreen();
  struct Choice {
    TMsgDlgBtn which;
    TButton *button;
  };
  std::vector<Choice> choices_;
  TButton *default_ = nullptr;
  TButton *cancel_ = nullptr;
  bool centredInFrame_ = false;
};
