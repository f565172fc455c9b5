#pragma once
#include "data/Value.h"
#include "ui/LookupList.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class TDataSet;
class TDataSource;
class TField;

// A drop-down box that chooses a record of a list data source (the products)
// and writes its key into a field of another data source (the stock
// record's product name). It shows the list field of the record whose key
// matches the field's value, and moves the list data set to that record.
class TDBLookupComboBox : public QWidget, private TLookupListOwner {
public:
  explicit TDBLookupComboBox(QWidget *parent = nullptr);
  ~TDBLookupComboBox() override;

  void setDataSource(TDataSource *source);
  void setDataField(const std::string &fieldName);
  void setListSource(TDataSource *source);
  void setKeyField(const std::string &fieldName);
  void setListField(const std::string &fieldName);
  TField *field() const; // the field written, nullptr while unbound

  // The text shown: the list field of the product found for the key value.
  const QString &text() const { return text_; }
  const TValue &keyValue() const { return keyValue_; }
  bool listVisible() const;
  TLookupList &dropDownList() { return list_; }
  void dropDown();
  // Closes the list; with accept, chooses the highlighted record (or writes
  // back the unchanged key when none is highlighted).
  void closeUp(bool accept);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class DataLink;
  class ListLink;
  friend class DataLink;
  friend class ListLink;
  static constexpr int kDropDownRows = 7;

  // -- TLookupListOwner ----------------------------------------------------
  TDataSet *listDataSet() const override;
  TField *listField() const override;
  bool canChoose() const override;
  void listChose() override { closeUp(true); }
  void listDismissed() override { closeUp(false); }

  void takeKeyValue();
  void followList();
  void lookUp();
  bool locateKey();
  TValue currentListKey() const;
  void selectKey(const TValue &key);
  // The keys each state handles itself; false for the others.
  bool keyWithListClosed(QKeyEvent *event);
  bool keyWithListOpen(QKeyEvent *event);
  void stepProduct(int direction);
  void search(std::u32string &prefix, char32_t character, bool listOpen);
  void typed(char32_t character);
  void listDataChanged();
  QRect buttonRect() const;

  std::unique_ptr<DataLink> dataLink_;
  std::unique_ptr<ListLink> listLink_;
  std::string keyField_, listField_;
  TValue keyValue_;
  QString text_;
  std::u32string prefix_;
  std::int64_t lastKeyTime_ = 0; // shared with the list's own search
  bool tracking_ = false;        // a press on the box, maybe dragged into the list
  TLookupList list_;
};
