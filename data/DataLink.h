#pragma once
#include <string>

class TDataSet;
class TDataSource;
class TField;

// A control's connection to a data source. A control subclasses it (or holds
// a subclass) and overrides the notifications it cares about.
class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink(); // unlinks
  TDataLink(const TDataLink &) = delete;
  TDataLink &operator=(const TDataLink &) = delete;

  TDataSource *dataSource() const { return dataSource_; }
  void setDataSource(TDataSource *source);
  TDataSet *dataSet() const; // nullptr without a source
  bool active() const;       // the data set is open
  bool editing() const;      // edit or insert state
  // Records this link wants in the data set's window (a grid: its rows).
  int windowSize() const { return windowSize_; }
  void setWindowSize(int rows);
  // The start-editing request; true when the data set is then editing.
  bool edit();
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool r) { readOnly_ = r; }

  // -- Notifications (called by TDataSource) ---------------------------------
  virtual void activeChanged() {} // opened or closed, or the link joined or left a source
  virtual void stateChanged() {}
  // Edit began (nullptr: the whole record) or a field received a value.
  virtual void recordChanged(TField * /*field*/) {}
  // The records may all be others: insert, append, post, cancel, delete, first, last.
  virtual void dataSetChanged() {}
  // The current record moved; the window's first row moved by distance
  // records (positive: towards the end; 0: the same rows; the window's size
  // when the rows were read anew after a jump).
  virtual void dataSetScrolled(int /*distance*/) { dataSetChanged(); }
  // Write pending text into the field now; a failure ends the post or move.
  virtual void updateData() {}
  // Take the focus for the field if this control shows it and can.
  virtual bool focusControl(TField * /*field*/) { return false; }

private:
  TDataSource *dataSource_ = nullptr;
  int windowSize_ = 1;
  bool readOnly_ = false;
};

// A link to one field of the data set's current record, for the edits and
// the lookup combo: it finds the field by name, tells the control when the
// field's value or the editing state changes, and when to write its text.
class TFieldDataLink : public TDataLink {
public:
  const std::string &fieldName() const { return fieldName_; }
  void setFieldName(const std::string &name);
  TField *field() const { return field_; } // nullptr while closed or unmatched
  // The control's text differs from the field's value.
  bool modified() const { return modified_; }
  void setModified() { modified_ = true; }
  // Reloads: clears the modified mark and asks the control to show the field.
  void reset();
  // Whether the user may change the field now (active, a field, not read-only).
  bool canModify() const;
  // Editing: the data set is in edit or insert state and the field can be modified.
  bool editing() const { return editing_; }
  // The start-editing request, sent only when the field can be modified.
  bool edit();

protected:
  // -- What the control does (override) -------------------------------------
  virtual void onDataChange() {}    // show the field's value again
  virtual void onEditingChange() {} // the editing state changed
  virtual void onUpdateData() {}    // write the control's text into the field
  virtual void onActiveChange() {}
  virtual bool onFocusRequest() { return false; } // take the focus if possible

  void activeChanged() override;
  void stateChanged() override;
  void recordChanged(TField *field) override;
  void dataSetChanged() override;
  void updateData() override;
  bool focusControl(TField *field) override;

private:
  void bindField();
  void updateEditing();
  std::string fieldName_;
  TField *field_ = nullptr;
  bool modified_ = false;
  bool editing_ = false;
};
