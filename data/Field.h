#pragma once
#include "data/Value.h"

#include <string>

class TDataSet;
struct TFieldRule;

enum class TAlignment { Left, Right, Center };

// The kinds of fields, with the names that messages use ("SmallInt", ...).
enum class TFieldKind {
  String,
  FixedChar,
  SmallInt,
  Integer,
  Word,
  AutoInc,
  Float,
  Currency,
  LargeInt,
  BCD, // fixed point
  Date,
  Time,
  DateTime,
  Boolean,
  Blob,
  Unknown
};
const char *fieldKindName(TFieldKind kind);

// A field of a data set: one column of its current record, with the texts
// and conversions the user meets. The value is that of the data set's active
// record (normally the current one; a grid switches it row by row while it
// draws, see TDataSet::ActiveRowScope). Kinds are subclasses
// (StringField.h, IntegerFields.h, FloatFields.h, BCDField.h,
// DateTimeFields.h, BooleanField.h, BlobField.h).
class TField {
public:
  virtual ~TField();
  TField(const TField &) = delete;
  TField &operator=(const TField &) = delete;

  // -- Definition ------------------------------------------------------
  const std::string &name() const { return name_; } // component name ("Table2Naim"), may be empty
  void setName(const std::string &n) { name_ = n; }
  const std::string &fieldName() const { return fieldName_; }
  void setFieldName(const std::string &n) { fieldName_ = n; }
  // Messages name a field by its display label, or its field name without one.
  std::string displayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void setDisplayLabel(const std::string &l) { displayLabel_ = l; }
  virtual TFieldKind kind() const = 0;
  int size() const { return size_; }
  void setSize(int s) { size_ = s; }
  bool required() const { return required_; }
  void setRequired(bool r) { required_ = r; }
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool r) { readOnly_ = r; }
  bool visible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }
  // Characters; a text field's default is its size, other kinds 10.
  virtual int displayWidth() const;
  void setDisplayWidth(int w) { displayWidth_ = w; }
  // Numbers right, everything else left, unless set.
  virtual TAlignment alignment() const;
  void setAlignment(TAlignment a) {
    alignment_ = a;
    hasAlignment_ = true;
  }

  TDataSet *dataSet() const { return dataSet_; }
  // Position in the data set's field order.
  int index() const;
  // The engine column this field is bound to while the data set is open; -1 when unbound.
  int columnNo() const { return columnNo_; }
  void bindColumn(int column) { columnNo_ = column; }

  // -- Texts and values (on the active record) ---------------------------
  virtual std::string displayText() const = 0;
  virtual std::string editText() const { return displayText(); }
  // What a screen reader is given for the display text: a form its voice
  // reads as the value (an amount without grouping spaces, its currency in words).
  virtual std::string spokenText() const { return displayText(); }
  // Whether a typed character is let through to the control.
  virtual bool isValidChar(char32_t ch) const = 0;
  // Turns typed text into the value, or throws EDatabaseError with the
  // kind's message and keeps the old value.
  virtual void setText(const std::string &text) = 0;
  bool isNull() const;
  void clear();
  const TValue &value() const;
  // Converts by the kind's rules (FieldRules.h) and stores.
  virtual void setValue(const TValue &value);
  std::string asString() const { return displayText(); }
  // The kind's rules for this field, its messages naming it by its display label.
  virtual TFieldRule rule() const;

protected:
  explicit TField(TDataSet *dataSet);
  // Writes into the data set's record being edited, marking it modified.
  void storeValue(TValue value);

private:
  TDataSet *dataSet_;
  std::string name_, fieldName_, displayLabel_;
  int size_ = 0;
  int displayWidth_ = 0;
  int columnNo_ = -1;
  bool required_ = false, readOnly_ = false, visible_ = true, hasAlignment_ = false;
  TAlignment alignment_ = TAlignment::Left;
};
