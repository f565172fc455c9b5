#pragma once
#include "ui/FormComponent.h"
#include "ui/FormDefinition.h"

#include <QFont>

#include <string>

class TFormReader;

// A class of component that window definitions may name: it makes a
// component and gives it its stored properties.
class TFormClass {
public:
  virtual ~TFormClass() = default;
  // holder: the component whose block holds this one (a field's data set), or nullptr.
  virtual TFormComponent create(TFormReader &reader, const std::string &name,
                                const TFormComponent *holder) const = 0;
  // EReadError for a property the class does not have or a value it cannot take.
  virtual void setProperty(TFormReader &reader, TFormComponent &component,
                           const TFormProperty &property) const = 0;
  // An entry of one of its lists ("item Columns").
  virtual void addItem(TFormReader &reader, TFormComponent &component, const TFormNode &item) const = 0;
  // The density rule has scaled the control's edges by textHeight / designTextHeight.
  virtual void rescaled(TFormComponent &component, int textHeight, int designTextHeight) const = 0;
};

// The registered class of a name (TLabel, TButton, TDBGrid, TDBEdit,
// TDBLookupComboBox, TTable, TDataSource, TStringField, TSmallintField,
// TCurrencyField); nullptr for an unknown one.
const TFormClass *findFormClass(const std::string &className);

// -- Property values, for the classes and the reader (EReadError when the value does not fit) --
int integerValue(const TFormValue &value);
std::string textValue(const TFormValue &value);
bool booleanValue(const TFormValue &value);
std::string nameValue(const TFormValue &value);
// Font.Name, Font.Height (negative: the character height in pixels), Font.Style ([fsBold, fsItalic]);
// false for a property that is not a font's.
bool setFontProperty(QFont &font, const TFormProperty &property);
