#include "app/Application.h"

#include "app/CriticalBox.h"
#include "app/FailureText.h"
#include "app/FirstPaintReport.h"
#include "app/ProgramIcon.h"
#include "app/ProgramTitle.h"
#include "data/Exceptions.h"
#include "data/FormatSettings.h"
#include "data/Session.h"
#include "ui/ErrorReporter.h"
#include "ui/ModalScope.h"

#include <QCloseEvent>
#include <QFileInfo>

#include <dlfcn.h>

namespace {
TApplication *theApplication = nullptr;

QString failureClassName(const std::exception &failure) {
  if (const auto *exception = dynamic_cast<const Exception *>(&failure))
    return QString::fromLatin1(exception->className());
  return QStringLiteral("Exception");
}

// The module that holds the program's code and an address inside it, counted
// from the module's start: the place the start-up failure box names.
void programCodeAddress(QString &module, std::uintptr_t &offset) {
  Dl_info info{};
  const void *code = reinterpret_cast<const void *>(&programCodeAddress);
  module = programFileName();
  offset = 0;
  if (dladdr(code, &info) && info.dli_fbase) {
    offset = reinterpret_cast<std::uintptr_t>(code) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    if (info.dli_fname && *info.dli_fname)
      module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
  }
}
// The hourglass while the engine starts or a call waits, which may take a
// while (another program's write, a server's answer). The toolkit hands the cursor to the
// window system at once, though no event is handled until the engine is done.
void showWaitCursor(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}
} // namespace

TApplication *Application() { return theApplication; }

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv), title_(programTitle(programFilePath())) {
  theApplication = this;
  // The window system names the program (its class, the taskbar's group) by
  // this name. It is not set as the display name, which Qt would append to
  // every window's title: the main window's title is its own caption alone.
  setApplicationName(title_);
  setWindowIcon(programIcon());
  // Closing the main window ends the program; no other window does.
  setQuitOnLastWindowClosed(false);
  setErrorReporter([this](const std::exception &failure) { handleException(failure); });
  Session().onEngineStarting = showWaitCursor;
  Session().onEngineWaiting = showWaitCursor;
  // The end of the desktop session closes the main window, which always agrees.
  connect(this, &QGuiApplication::commitDataRequest, this, [this] {
    if (mainForm_)
      mainForm_->close();
  });
}

TApplication::~TApplication() {
  destroyForms();
  Session().onEngineStarting = nullptr;
  Session().onEngineWaiting = nullptr;
  setErrorReporter(nullptr);
  theApplication = nullptr;
}

void TApplication::adoptForm(std::unique_ptr<TForm> form, std::function<void()> clearReference) {
  if (!mainForm_)
    mainForm_ = form.get();
  forms_.push_back({std::move(form), std::move(clearReference)});
}

void TApplication::destroyForms() {
  // Destroying a window closes its data sets without posting anything.
  while (!forms_.empty()) {
    OwnedForm last = std::move(forms_.back());
    forms_.pop_back();
    if (last.form.get() == mainForm_)
      mainForm_ = nullptr;
    last.form.reset();
    last.clearReference();
  }
}

int TApplication::execute(const std::function<void()> &startUp) {
  try {
    startUp();
    showMainForm();
  } catch (const std::exception &failure) {
    showStartupFailure(failure);
    destroyForms();
    Session().shutdown();
    return 1;
  }
  exec();
  destroyForms();
  Session().shutdown();
  return 0;
}

void TApplication::showMainForm() {
  if (!mainForm_)
    return;
  FirstPaintReport::installIfRequested(mainForm_);
  const QByteArray request = qgetenv("STARTUP_SHOW").toLower();
  if (request == "maximized")
    mainForm_->showMaximized();
  else if (request == "minimized")
    mainForm_->showMinimized();
  else
    mainForm_->show();
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  try {
    const bool result = QApplication::notify(receiver, event);
    if (event->type() == QEvent::Close && receiver == mainForm_ && event->isAccepted())
      quit();
    return result;
  } catch (const std::exception &failure) {
    handleException(failure);
    return false;
  }
}

bool TApplication::event(QEvent *event) {
  if (event->type() == QEvent::LocaleChange)
    readFormatSettings();
  return QApplication::event(event);
}

void TApplication::handleException(const std::exception &failure) {
  if (QWidget *grabber = QWidget::mouseGrabber())
    grabber->releaseMouse();
  if (dynamic_cast<const EAbort *>(&failure))
    return;
  // The box is modal to the whole program: no other window takes input while it is up.
  TModalScope scope;
  showCriticalBox(title_, errorBoxText(QString::fromUtf8(failure.what())));
}

void TApplication::showStartupFailure(const std::exception &failure) {
  QString module;
  std::uintptr_t offset = 0;
  programCodeAddress(module, offset);
  showCriticalBox(
      QStringLiteral("Application Error"),
      startupFailureText(failureClassName(failure), module, offset, QString::fromUtf8(failure.what())));
}
