#pragma once
#include "ui/accessibility/ReaderEditable.h"

#include <QLineEdit>

#include <memory>
#include <string>

class TDataSource;
class TField;

// A one-line edit bound to one field of a data source's current record: it
// shows the field's text, starts editing on the first key that changes the
// text and writes the typed text into the field when the focus leaves it.
class TDBEdit : public QLineEdit, public TReaderEditable {
public:
  explicit TDBEdit(QWidget *parent = nullptr);
  ~TDBEdit() override;

  void setDataSource(TDataSource *source);
  void setDataField(const std::string &fieldName);
  TDataSource *dataSource() const;
  const std::string &dataField() const;
  TField *field() const; // nullptr while the data set is closed or the name matches no field
  // The text differs from the field's value and is not written yet.
  bool modified() const { return modified_; }
  // A screen reader's change, taken while the box has the focus.
  bool changeAsTyped(int start, int end, const QString &text) override;
  bool acceptsTyping() const override;
  // The text as a screen reader is given it: while the box shows its field's
  // display text, the field's spoken form of it; else the text itself.
  QString spokenText() const;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;

private:
  class Link;
  friend class Link;

  void loadText();
  void updateWritable();
  void updateAlignment();
  void updateMaxLength();
  // The field may be another now: its length and its name.
  void fieldBound();
  // The start-editing request; true when the text may then be changed.
  bool requestEdit();
  bool refuses(char32_t character) const;
  // The text has been changed as by typing: it is to be written.
  void changedByUser();
  void writeText();
  void leave();

  std::unique_ptr<Link> link_;
  bool focused_ = false;
  bool modified_ = false;
  bool retakingFocus_ = false;
};
