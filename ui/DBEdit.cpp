#include "ui/DBEdit.h"

#include "data/DataLink.h"

class TDBEdit::Link : public TFieldDataLink {};

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent), link_(std::make_unique<Link>()) {}
TDBEdit::~TDBEdit() = default;
void TDBEdit::setDataSource(TDataSource *source) { link_->setDataSource(source); }
void TDBEdit::setDataField(const std::string &fieldName) { link_->setFieldName(fieldName); }
TDataSource *TDBEdit::dataSource() const { return link_->dataSource(); }
const std::string &TDBEdit::dataField() const { return link_->fieldName(); }
TField *TDBEdit::field() const { return link_->field(); }
