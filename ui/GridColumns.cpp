/*
 * Keeps the column list in one of two modes. Once add has been called the columns are stored and
 * bind just attaches fields to them; until then bind replaces the whole list from the data set's
 * visible fields.
 */
#include "ui/GridColumns.h"

#include "data/DataSet.h"
#include "data/Field.h"

std::string TGridColumn::caption() const {
  // hasTitle decides, not the text, so a title stored as empty is shown empty.
  if (hasTitle)
    return title;
  return field ? field->displayLabel() : fieldName;
}

void TGridColumns::add(const std::string &fieldName, const std::string &title) {
  TGridColumn column;
  column.fieldName = fieldName;
  column.title = title;
  column.hasTitle = true;
  columns_.push_back(column);
  stored_ = true;
}

void TGridColumns::bind(TDataSet *dataSet) {
  if (stored_) {
    for (TGridColumn &column : columns_)
      column.field = dataSet ? dataSet->findField(column.fieldName) : nullptr;
    return;
  }
  // Built beside the old list, which still supplies the widths. Without a data set it stays empty.
  std::vector<TGridColumn> rebuilt;
  for (int i = 0; dataSet && i < dataSet->fieldCount(); ++i) {
    TField *field = dataSet->field(i);
    if (!field->visible())
      continue;
    TGridColumn column;
    column.fieldName = field->fieldName();
    column.field = field;
    // A user-set width stays with its field across a rebuild.
    for (const TGridColumn &old : columns_)
      if (old.field == field)
        column.width = old.width;
    rebuilt.push_back(column);
  }
  columns_ = std::move(rebuilt);
}

void TGridColumns::move(int from, int to) {
  TGridColumn column = columns_.at(from);
  // The target counts after the removal: moving 0 to 2 in A, B, C gives B, C, A.
  columns_.erase(columns_.begin() + from);
  columns_.insert(columns_.begin() + to, column);
}

int TGridColumns::find(const TField *field) const {
  for (int i = 0; i < count(); ++i)
    if (field && columns_[i].field == field)
      return i;
  return -1;
}
