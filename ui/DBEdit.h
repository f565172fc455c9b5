#pragma once
#include <QLineEdit>

#include <memory>
#include <string>

class TDataSource;
class TField;

// A one-line edit bound to one field of a data source's current record: it
// shows the field's text, starts editing on the first changing key and
// writes the typed text into the field when the focus leaves it.
class TDBEdit : public QLineEdit {
public:
  explicit TDBEdit(QWidget *parent = nullptr);
  ~TDBEdit() override;

  void setDataSource(TDataSource *source);
  void setDataField(const std::string &fieldName);
  TDataSource *dataSource() const;
  const std::string &dataField() const;
  TField *field() const;

private:
  class Link;
  std::unique_ptr<Link> link_;
};
