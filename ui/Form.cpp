#include "ui/Form.h"

#include "ui/FormReader.h"
#include "ui/accessibility/Accessibility.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

TForm::TForm(std::string className) : className_(std::move(className)) {
  installAccessibleInterfaces();
  scrollArea_ = new QScrollArea(this);
  client_ = new QWidget;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollArea_);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->viewport()->setBackgroundRole(QPalette::Window);
  client_->setBackgroundRole(QPalette::Window);
  client_->setAutoFillBackground(true);
  scrollArea_->setWidget(client_);
}

TForm::~TForm() {
  // Controls go first, so their links leave the data sources before those go;
  // then the other components, the last made first (a data source before its data set).
  delete scrollArea_;
  while (!components_.empty())
    components_.pop_back();
}

void TForm::build() { TFormReader(*this).read(); }

const TFormComponent *TForm::findComponent(const std::string &name) const {
  for (const auto &c : components_)
    if (c.name == name)
      return &c;
  return nullptr;
}

void TForm::addComponent(TFormComponent component) { components_.push_back(std::move(component)); }

QSize TForm::contentExtent() const {
  QSize extent(0, 0);
  for (const auto &c : components_)
    if (c.control)
      extent =
          extent.expandedTo(QSize(c.control->geometry().right() + 1, c.control->geometry().bottom() + 1));
  return extent;
}

void TForm::updateContentExtent() { client_->setMinimumSize(contentExtent()); }

std::function<void(QObject *)> TForm::eventMethod(const std::string &name) const {
  const auto found = methods_.find(name);
  return found == methods_.end() ? nullptr : found->second;
}

void TForm::bindPublished() {
  for (const auto &[name, bind] : binders_)
    if (const TFormComponent *c = findComponent(name))
      bind(*c);
}

void TForm::setDesignedFrame(const QRect &frame) {
  // The platform window is made only when the window is shown, so that it
  // starts in the state it is shown in (minimised, say); the frame's size
  // is known from then on.
  designedFrame_ = frame;
  applyDesignedFrame();
}

void TForm::applyDesignedFrame() {
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  move(designedFrame_.topLeft());
  resize(designedFrame_.width() - frame.left() - frame.right(),
         designedFrame_.height() - frame.top() - frame.bottom());
}

bool TForm::event(QEvent *event) {
  // A window manager tells the frame's size only once it has framed the shown
  // window (by its first activation, say): the outer rectangle is fitted then,
  // once, when the window is first seen in its normal state.
  const QEvent::Type type = event->type();
  if (!frameFitted_ && isVisible() && windowState() == Qt::WindowNoState &&
      (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize ||
       type == QEvent::WindowActivate || type == QEvent::WindowStateChange) &&
      windowHandle() && !windowHandle()->frameMargins().isNull()) {
    frameFitted_ = true;
    if (!designedFrame_.isNull() && frameGeometry() != designedFrame_)
      applyDesignedFrame();
  }
  return QWidget::event(event);
}
