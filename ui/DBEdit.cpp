#include "ui/DBEdit.h"

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "data/Field.h"
#include "ui/Beep.h"
#include "ui/DBEditHelpers.h"
#include "ui/ErrorReporter.h"
#include "ui/accessibility/Accessibility.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <exception>

class TDBEdit::Link : public TFieldDataLink {
public:
  explicit Link(TDBEdit &edit) : edit_(edit) {}

protected:
  void onDataChange() override { edit_.loadText(); }
  void onEditingChange() override {
    edit_.modified_ = false;
    edit_.updateWritable();
  }
  void onActiveChange() override {
    edit_.fieldBound();
    edit_.loadText();
  }
  void onUpdateData() override { edit_.writeText(); }
  bool onFocusRequest() override { return takeFocusOnRequest(edit_); }

private:
  TDBEdit &edit_;
};

namespace {
// Focus that moves between windows or to a menu is no move between the
// window's controls: the text is neither written nor reloaded for it.
bool movesBetweenControls(const QFocusEvent *event) {
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}
} // namespace

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent), link_(std::make_unique<Link>(*this)) {
  installAccessibleInterfaces();
  setReadOnly(true);
  connect(this, &QLineEdit::textEdited, this, &TDBEdit::changedByUser);
}

void TDBEdit::changedByUser() {
  modified_ = true;
  link_->setModified();
}

TDBEdit::~TDBEdit() = default;

void TDBEdit::setDataSource(TDataSource *source) {
  link_->setDataSource(source);
  fieldBound();
  loadText();
}

void TDBEdit::setDataField(const std::string &fieldName) {
  link_->setFieldName(fieldName);
  fieldBound();
  loadText();
}

TDataSource *TDBEdit::dataSource() const { return link_->dataSource(); }
const std::string &TDBEdit::dataField() const { return link_->fieldName(); }
TField *TDBEdit::field() const { return link_->field(); }

void TDBEdit::fieldBound() {
  updateMaxLength();
  nameAfterField(*this, field());
}

void TDBEdit::loadText() {
  TField *f = field();
  QString text;
  if (f && link_->active()) {
    TDataSet *ds = link_->dataSet();
    const bool noRecord = ds->state() == TDataSetState::Browse && ds->isEmpty();
    if (!noRecord)
      text = QString::fromStdString(focused_ && link_->canModify() ? f->editText() : f->displayText());
  }
  // The same text again keeps the caret and the selection (the first key
  // typed into a selected text starts editing, which reloads it).
  // A new text shows from its beginning, as a standard edit box shows it.
  if (text != this->text()) {
    setText(text);
    setCursorPosition(0);
  }
  modified_ = false;
  updateWritable();
  updateAlignment();
}

void TDBEdit::updateWritable() { setReadOnly(!(link_->editing() && link_->canModify())); }

void TDBEdit::updateAlignment() {
  TField *f = field();
  setAlignment(focused_ || !f ? qtAlignment(TAlignment::Left) : qtAlignment(f->alignment()));
}

void TDBEdit::updateMaxLength() {
  TField *f = field();
  const int unlimited = 32767;
  setMaxLength(f && isTextKind(f->kind()) && f->size() > 0 ? f->size() : unlimited);
}

bool TDBEdit::requestEdit() {
  link_->edit();
  updateWritable();
  return !isReadOnly();
}

bool TDBEdit::refuses(char32_t character) const {
  return character && field() && !field()->isValidChar(character);
}

QString TDBEdit::spokenText() const {
  TField *f = field();
  if (focused_ || !f || !link_->active() || text() != QString::fromStdString(f->displayText()))
    return text();
  return QString::fromStdString(f->spokenText());
}

bool TDBEdit::acceptsTyping() const { return link_->active() && link_->canModify(); }

bool TDBEdit::changeAsTyped(int start, int end, const QString &inserted) {
  if (!hasFocus())
    return false;
  const QList<uint> characters = inserted.toUcs4();
  if (std::any_of(characters.begin(), characters.end(), [this](uint ch) { return refuses(ch); })) {
    beep();
    return false;
  }
  if (!handleEvent([this] { requestEdit(); }) || isReadOnly())
    return false;
  setText(withChange(text(), start, end, inserted));
  changedByUser();
  return true;
}

void TDBEdit::keyPressEvent(QKeyEvent *event) {
  if (refuses(typedCharacter(event))) {
    beep();
    event->accept();
    return;
  }
  switch (event->key()) {
  case Qt::Key_Escape:
    link_->reset(); // reloads the text
    selectAll();
    event->accept();
    return;
  case Qt::Key_Return:
  case Qt::Key_Enter: event->accept(); return;
  default: break;
  }
  if (changesText(event) && !handleEvent([this] { requestEdit(); })) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// Text composed by an input method arrives without key presses: the same
// rules as for typed characters.
void TDBEdit::inputMethodEvent(QInputMethodEvent *event) {
  const QList<uint> committed = event->commitString().toUcs4();
  if (committed.isEmpty()) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  if (std::any_of(committed.begin(), committed.end(), [this](uint ch) { return refuses(ch); })) {
    beep();
    event->accept();
    return;
  }
  if (handleEvent([this] { requestEdit(); }))
    QLineEdit::inputMethodEvent(event);
}

void TDBEdit::contextMenuEvent(QContextMenuEvent *event) {
  if (!isReadOnly()) {
    QLineEdit::contextMenuEvent(event);
    return;
  }
  // A read-only line edit offers no changing commands; ours offers them
  // while the field can be changed, each starting the editing first.
  QMenu menu;
  const bool changeable = link_->canModify();
  auto changing = [this](void (QLineEdit::*command)()) {
    return [this, command] {
      if (handleEvent([this] { requestEdit(); }) && !isReadOnly())
        (this->*command)();
    };
  };
  menu.addAction(tr("&Undo"), changing(&QLineEdit::undo))->setEnabled(changeable && isUndoAvailable());
  menu.addSeparator();
  menu.addAction(tr("Cu&t"), changing(&QLineEdit::cut))->setEnabled(changeable && hasSelectedText());
  menu.addAction(tr("&Copy"), this, &QLineEdit::copy)->setEnabled(hasSelectedText());
  menu.addAction(tr("&Paste"), changing(&QLineEdit::paste))
      ->setEnabled(changeable && !QApplication::clipboard()->text().isEmpty());
  menu.addSeparator();
  menu.addAction(tr("Select All"), this, &QLineEdit::selectAll)->setEnabled(!text().isEmpty());
  menu.exec(event->globalPos());
  event->accept();
}

void TDBEdit::focusInEvent(QFocusEvent *event) {
  const TQuietTextScope quiet(*this);
  QLineEdit::focusInEvent(event);
  if (retakingFocus_ || !movesBetweenControls(event))
    return;
  focused_ = true;
  loadText();
  if (event->reason() != Qt::MouseFocusReason)
    selectAll();
  else
    repaint(); // lays the text out left-aligned before the press places the caret in it
}

void TDBEdit::focusOutEvent(QFocusEvent *event) {
  const TQuietTextScope quiet(*this);
  QLineEdit::focusOutEvent(event);
  if (!retakingFocus_ && movesBetweenControls(event))
    leave();
}

void TDBEdit::leave() {
  std::exception_ptr failure;
  if (modified_) {
    try {
      writeText();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    // The typed text stays, selected, and the focus comes back here; the
    // control that was to get it never does.
    retakingFocus_ = true;
    setFocus(Qt::OtherFocusReason);
    retakingFocus_ = false;
    selectAll();
    handleEvent([&] { std::rethrow_exception(failure); });
    return;
  }
  focused_ = false;
  loadText();
}

void TDBEdit::writeText() {
  TField *f = field();
  if (!modified_ || !f)
    return;
  f->setText(text().toStdString());
  modified_ = false;
}
