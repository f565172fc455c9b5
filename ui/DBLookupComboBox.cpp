#include "ui/DBLookupComboBox.h"

#include "data/DataLink.h"

class TDBLookupComboBox::Link : public TFieldDataLink {};

TDBLookupComboBox::TDBLookupComboBox(QWidget *parent) : QWidget(parent), link_(std::make_unique<Link>()) {}
TDBLookupComboBox::~TDBLookupComboBox() = default;
void TDBLookupComboBox::setDataSource(TDataSource *source) { link_->setDataSource(source); }
void TDBLookupComboBox::setDataField(const std::string &fieldName) { link_->setFieldName(fieldName); }
void TDBLookupComboBox::setListSource(TDataSource *) {}
void TDBLookupComboBox::setKeyField(const std::string &) {}
void TDBLookupComboBox::setListField(const std::string &) {}
