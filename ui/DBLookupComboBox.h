#pragma once
#include <QWidget>

#include <memory>
#include <string>

class TDataSource;
class TField;

// A drop-down box that chooses a record of a list data source (the products)
// and writes its key into a field of another data source (the stock
// record's product name).
class TDBLookupComboBox : public QWidget {
public:
  explicit TDBLookupComboBox(QWidget *parent = nullptr);
  ~TDBLookupComboBox() override;

  void setDataSource(TDataSource *source);
  void setDataField(const std::string &fieldName);
  void setListSource(TDataSource *source);
  void setKeyField(const std::string &fieldName);
  void setListField(const std::string &fieldName);

private:
  class Link;
  std::unique_ptr<Link> link_;
};
