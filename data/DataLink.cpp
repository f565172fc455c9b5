/*
 * Connects a control to a data source and, in TFieldDataLink, to one field of the current record.
 * Notifications from the source make the link find its field again, recompute whether it is
 * editing and have the control reload. In the other direction, updateData has the control write
 * its text, but only when it was marked modified.
 */
#include "data/DataLink.h"

#include "data/DataSet.h"
#include "data/DataSource.h"

// The source must forget the link before it dies. No activeChanged is sent, as the derived part is
// already gone.
TDataLink::~TDataLink() {
  if (dataSource_)
    dataSource_->removeLink(this);
}

void TDataLink::setDataSource(TDataSource *source) {
  if (source == dataSource_)
    return;
  if (dataSource_)
    dataSource_->removeLink(this);
  dataSource_ = source;
  if (dataSource_)
    dataSource_->addLink(this);
  activeChanged();
}

TDataSet *TDataLink::dataSet() const { return dataSource_ ? dataSource_->dataSet() : nullptr; }

bool TDataLink::active() const {
  const TDataSet *set = dataSet();
  return set && dataSource_->enabled() && set->active();
}

bool TDataLink::editing() const {
  const TDataSet *set = dataSet();
  return active() && (set->state() == TDataSetState::Edit || set->state() == TDataSetState::Insert);
}

void TDataLink::setWindowSize(int rows) {
  rows = rows < 1 ? 1 : rows;
  if (rows == windowSize_)
    return;
  // The new size is stored before the data set is told, because it then asks its sources for the
  // size they want.
  windowSize_ = rows;
  if (TDataSet *set = dataSet())
    set->windowSizeChanged();
}

// The answer is the resulting state, so it is also true when the data set was already editing.
bool TDataLink::edit() {
  if (!readOnly_ && dataSource_)
    dataSource_->edit();
  return editing();
}

// -- TFieldDataLink -----------------------------------------------------------

void TFieldDataLink::setFieldName(const std::string &name) {
  if (name == fieldName_)
    return;
  fieldName_ = name;
  bindField();
  updateEditing();
  reset();
}

// The field is looked up afresh each time, since a closing data set may delete its default fields.
void TFieldDataLink::bindField() { field_ = active() ? dataSet()->findField(fieldName_) : nullptr; }

void TFieldDataLink::updateEditing() {
  const bool now = TDataLink::editing() && canModify();
  if (now == editing_)
    return;
  editing_ = now;
  modified_ = false;
  onEditingChange();
}

// The mark is cleared after onDataChange, so that a control marking itself modified while it loads
// the text does not stay marked.
void TFieldDataLink::reset() {
  onDataChange();
  modified_ = false;
}

bool TFieldDataLink::canModify() const {
  return !readOnly() && field_ && !field_->readOnly() && dataSet()->canModify();
}

// The request changes editing_ only indirectly, through the stateChanged notification that runs
// updateEditing.
bool TFieldDataLink::edit() {
  if (canModify())
    TDataLink::edit();
  return editing_;
}

// Binding comes first, because canModify, used by updateEditing, needs the new field.
void TFieldDataLink::activeChanged() {
  bindField();
  onActiveChange();
  updateEditing();
  reset();
}

void TFieldDataLink::stateChanged() { updateEditing(); }

void TFieldDataLink::recordChanged(TField *field) {
  if (!field || field == field_)
    reset();
}

void TFieldDataLink::dataSetChanged() {
  bindField();
  updateEditing();
  reset();
}

void TFieldDataLink::updateData() {
  if (!modified_)
    return;
  if (field_)
    onUpdateData();
  // If onUpdateData throws, this line is not reached and the text stays pending.
  modified_ = false;
}

bool TFieldDataLink::focusControl(TField *field) { return field && field == field_ && onFocusRequest(); }
