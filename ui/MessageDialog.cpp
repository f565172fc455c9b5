/*
 * Shows a modal question and returns the mr result of the answer. messageDlg packs its arguments
 * into a request; a hook, when set, answers it, and otherwise a TMessageDialog is built and run.
 * The constructor makes a button for each offered entry of kButtonKinds, and clicks, Esc, the
 * letter keys and the close box end in done(), whose value exec() hands back. The window is placed
 * again as more is learnt about its size: on construction, on showing, and once when its frame is
 * known.
 */
#include "ui/MessageDialog.h"

#include "ui/Button.h"
#include "ui/ModalScope.h"
#include "ui/accessibility/Accessibility.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// Built at first use, so a hook can be set even while other statics are still being initialised.
std::function<int(const TMessageRequest &)> &hook() {
  static std::function<int(const TMessageRequest &)> h;
  return h;
}

struct ButtonKind {
  TMsgDlgBtn which;
  const char *caption;
  int result;
};
// In the order the row shows them.
constexpr ButtonKind kButtonKinds[] = {
    {mbYes, "&Yes", mrYes}, {mbNo, "&No", mrNo}, {mbOK, "OK", mrOk}, {mbCancel, "Cancel", mrCancel}};

// Confirmation leaves the switch for the final return, which also catches a value outside the
// enumeration.
QString titleOf(TMsgDlgType type) {
  switch (type) {
  case TMsgDlgType::Warning: return QStringLiteral("Warning");
  case TMsgDlgType::Error: return QStringLiteral("Error");
  case TMsgDlgType::Information: return QStringLiteral("Information");
  case TMsgDlgType::Confirmation: break;
  }
  return QStringLiteral("Confirm");
}

QStyle::StandardPixmap iconOf(TMsgDlgType type) {
  switch (type) {
  case TMsgDlgType::Warning: return QStyle::SP_MessageBoxWarning;
  case TMsgDlgType::Error: return QStyle::SP_MessageBoxCritical;
  case TMsgDlgType::Information: return QStyle::SP_MessageBoxInformation;
  case TMsgDlgType::Confirmation: break;
  }
  return QStyle::SP_MessageBoxQuestion;
}

// Without a primary screen a 1024 by 768 area stands in, so messages then wrap at 512 pixels.
QRect screenGeometry() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
} // namespace

int messageDlg(const QString &message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
  const TMessageRequest request{message, type, buttons, helpContext};
  if (hook())
    return hook()(request);
  // Declared before the dialog and so destroyed after it: the window and focus are given back once
  // the dialog is gone.
  TModalScope scope;
  TMessageDialog dialog(request);
  return dialog.exec();
}

void setMessageDialogHook(std::function<int(const TMessageRequest &)> h) { hook() = std::move(h); }

TMessageDialog::TMessageDialog(const TMessageRequest &request)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
  installAccessibleInterfaces();
  setWindowTitle(titleOf(request.type));
  setWindowModality(Qt::ApplicationModal);
  setFont(QApplication::font("QMessageBox")); // the system's message font
  // A screen reader reads a dialog's loose labels only when they are long (at least three
  // words), and its description besides: the question is the description, in a paragraph.
  setAccessibleDescription(request.message);

  auto *icon = new QLabel(this);
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(iconOf(request.type), nullptr, this).pixmap(iconSize, iconSize));
  icon->setAlignment(Qt::AlignTop);

  // Wrapped at word boundaries to at most half the screen's width.
  auto *text = new TMessageText(this);
  text->setText(request.message); // once it is whole: setting a text asks for its accessibility
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  // Measured in the dialog's font, so setFont must come first. The height of 100000 is just room
  // to grow: on a 1920 pixel wide screen the text wraps at 960 and takes the height it needs.
  const QRect wrapped = fontMetrics().boundingRect(QRect(0, 0, screenGeometry().width() / 2, 100000),
                                                   Qt::TextWordWrap, request.message);
  text->setFixedSize(wrapped.size());

  auto *row = new QHBoxLayout;
  row->addStretch();
  int buttonWidth = 75;
  for (const ButtonKind &kind : kButtonKinds) {
    // The buttons are a bit mask: mbYes | mbNo is 3, which shares no bit with mbOK (4) or mbCancel
    // (8), so those two are skipped.
    if (!(request.buttons & kind.which))
      continue;
    auto *button = new TButton(this);
    button->setText(QString::fromLatin1(kind.caption));
    const int result = kind.result;
    button->onClick = [this, result] { done(result); };
    buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    choices_.push_back({kind.which, button});
    row->addWidget(button);
  }
  row->addStretch();
  // A second pass, because the widest button is known only after all have been made; 75 is the
  // least width.
  for (const Choice &choice : choices_)
    choice.button->setFixedWidth(buttonWidth);

  // For mbYes | mbNo the default is Yes and Esc presses No. For mbOK alone cancel_ stays null, and
  // Esc goes through reject() instead.
  default_ = button(request.buttons & mbOK ? mbOK : mbYes);
  cancel_ = button(request.buttons & mbCancel ? mbCancel : mbNo);
  if (default_)
    default_->setDefault(true);
  // The focus starts on the first button of the row, which need not be the default: with mbYes |
  // mbOK it is Yes, while OK is the default.
  if (!choices_.empty())
    choices_.front().button->setFocus();

  auto *message = new QHBoxLayout;
  message->addWidget(icon, 0, Qt::AlignTop);
  message->addSpacing(12);
  message->addWidget(text, 0, Qt::AlignTop);
  message->addStretch();
  auto *layout = new QVBoxLayout(this);
  // Holds the window at its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(16);
  layout->addLayout(message);
  layout->addLayout(row);

  adjustSize();
  centreOnScreen();
}

// Centres the outer frame; the frame's size is known once the window exists.
void TMessageDialog::centreOnScreen() {
  const QRect frame = frameGeometry();
  move(screenGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void TMessageDialog::showEvent(QShowEvent *event) {
  centreOnScreen();
  QDialog::showEvent(event);
}

bool TMessageDialog::event(QEvent *event) {
  // A window manager tells the frame's size only once it has framed the window: centre the frame then.
  if (!centredInFrame_ && event->type() == QEvent::WindowActivate && windowHandle() &&
      !windowHandle()->frameMargins().isNull()) {
    // Set once, so a later activation does not pull back a window the user has moved.
    centredInFrame_ = true;
    centreOnScreen();
  }
  return QDialog::event(event);
}

// Null for a button the request did not offer; callers test for it.
TButton *TMessageDialog::button(TMsgDlgBtn which) const {
  for (const Choice &choice : choices_)
    if (choice.which == which)
      return choice.button;
  return nullptr;
}

// Replaces QDialog's own result of 0, so closing a Yes/No question gives mrCancel (2), whereas Esc
// gives mrNo (7).
void TMessageDialog::reject() { done(mrCancel); }

void TMessageDialog::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    if (cancel_)
      cancel_->click();
    else
      reject();
    return;
  }
  // Lower-casing lets Y work with Shift or Caps Lock. A letter whose button is absent falls
  // through to QDialog.
  if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const QString letter = event->text().toLower();
    TButton *pressed = letter == "y" ? button(mbYes) : letter == "n" ? button(mbNo) : nullptr;
    if (pressed) {
      pressed->click();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}
