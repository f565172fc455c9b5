/*
 * Maps the class names that window definitions use to objects that create components and apply
 * their stored properties. Each entry is a TFormClassOf with a make function and tables of setters
 * and list readers; the tables are filled when the registry is first asked for and only read
 * afterwards. A caller finds a class by name, calls create, then passes the new component to
 * setProperty, addItem and rescaled of that same class. Properties that name another component or
 * an event method are checked at once but looked up later, through resolveLater, because their
 * target may not exist yet.
 */
#include "ui/FormClasses.h"

#include "data/DataSource.h"
#include "data/FloatFields.h"
#include "data/IntegerFields.h"
#include "data/StringField.h"
#include "data/Table.h"
#include "ui/Button.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"
#include "ui/Form.h"
#include "ui/FormDensity.h"
#include "ui/FormErrors.h"
#include "ui/FontFallback.h"
#include "ui/FormReader.h"
#include "ui/Label.h"

#include <map>
#include <memory>

int integerValue(const TFormValue &value) {
  if (value.kind != TFormValue::Kind::Integer)
    throw EReadError("Invalid property value");
  return static_cast<int>(value.integer);
}

// Accepts quoted values only: Caption = 'Save' passes, while the bare word in Caption = Save is
// parsed as a Name and refused.
std::string textValue(const TFormValue &value) {
  if (value.kind != TFormValue::Kind::Text)
    throw EReadError("Invalid property value");
  return value.text;
}

// True and False arrive as bare names and are matched with their capitals, so true, 1 and 'True'
// in quotes all raise EReadError.
bool booleanValue(const TFormValue &value) {
  if (value.kind == TFormValue::Kind::Name && (value.text == "True" || value.text == "False"))
    return value.text == "True";
  throw EReadError("Invalid property value");
}

// The counterpart of textValue for unquoted words, used where a value refers to a component or a
// method.
std::string nameValue(const TFormValue &value) {
  if (value.kind != TFormValue::Kind::Name)
    throw EReadError("Invalid property value");
  return value.text;
}

// Changes only the aspect of the font that the property names, so callers pass in the current font
// and apply the result themselves.
bool setFontProperty(QFont &font, const TFormProperty &property) {
  if (property.name == "Font.Name") {
    font.setFamily(QString::fromStdString(textValue(property.value)));
    // setFamily takes an uninstalled family without complaint, so the check has to be made here.
    noteWhenFontMissing(font.family());
  } else if (property.name == "Font.Height") {
    const int height = integerValue(property.value);
    // Zero is refused because setPixelSize needs a size above zero. Otherwise the sign is dropped:
    // -13 and 13 both give 13 pixels.
    if (height == 0)
      throw EReadError("Invalid property value");
    font.setPixelSize(height < 0 ? -height : height);
  } else if (property.name == "Font.Style") {
    if (property.value.kind != TFormValue::Kind::Set)
      throw EReadError("Invalid property value");
    // The set states the whole style, so all four flags are cleared before its members are
    // applied; an empty set [] leaves plain text.
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    for (const std::string &style : property.value.names) {
      if (style == "fsBold")
        font.setBold(true);
      else if (style == "fsItalic")
        font.setItalic(true);
      else if (style == "fsUnderline")
        font.setUnderline(true);
      else if (style == "fsStrikeOut")
        font.setStrikeOut(true);
      else
        throw EReadError("Invalid property value");
    }
  } else {
    return false;
  }
  return true;
}

namespace {
// Who frees a component: Qt (a control, a child of the window's client), the
// window, or the data set that holds it (a field).
enum class Owner { Qt, Window, Holder };

// A class described by the function that makes its objects and a table of
// property setters.
template <class T> class TFormClassOf final : public TFormClass {
public:
  using Make = std::function<T *(TFormReader &, const TFormComponent *holder)>;
  using Setter = std::function<void(TFormReader &, TFormComponent &, T &, const TFormValue &)>;
  using ItemReader = std::function<void(TFormReader &, T &, const TFormNode &)>;
  using Rescale = std::function<void(T &, int textHeight, int designTextHeight)>;

  TFormClassOf(std::string className, Owner owner, Make make)
      : className_(std::move(className)), owner_(owner), make_(std::move(make)) {
    // The constexpr test keeps addControlProperties from being instantiated for data components,
    // which are not widgets and have no geometry to set.
    if constexpr (std::is_base_of_v<QWidget, T>)
      addControlProperties();
  }

  // Returns the class itself so that registrations can be chained. Registering a name a second
  // time replaces its setter.
  TFormClassOf &property(const std::string &name, Setter setter) {
    setters_[name] = std::move(setter);
    return *this;
  }
  // A property naming another component of class R, set once all exist.
  template <class R> TFormClassOf &reference(const std::string &name, std::function<void(T &, R *)> set) {
    // The setter works in two stages: the value is checked while the property is read, and the
    // component it names is looked up when the reader runs the queued step.
    return property(name,
                    [set, name](TFormReader &reader, TFormComponent &c, T &object, const TFormValue &v) {
                      const std::string target = nameValue(v);
                      // The queued step runs after this call has returned, so it takes copies of
                      // the names and a pointer to the object and does not touch c. The reader is
                      // held by reference and must still exist at that time.
                      const std::string owner = c.name;
                      T *self = &object;
                      reader.resolveLater([&reader, set, self, target, owner, name] {
                        // as<R>() matches the exact class stored at creation, so a reference to a
                        // component of another class gives nullptr and fails with the owner's and
                        // the property's name.
                        R *referenced = reader.reference(target).template as<R>();
                        if (!referenced)
                          reader.fail(owner, name, "Invalid property value");
                        set(*self, referenced);
                      });
                    });
  }
  // The list name is the word after "item" in the definition, such as Columns; addItem picks the
  // reader by it.
  TFormClassOf &items(const std::string &list, ItemReader reader) {
    items_[list] = std::move(reader);
    return *this;
  }
  TFormClassOf &rescale(Rescale rescale) {
    rescale_ = std::move(rescale);
    return *this;
  }

  TFormComponent create(TFormReader &reader, const std::string &name,
                        const TFormComponent *holder) const override {
    TFormComponent c;
    c.name = name;
    c.className = className_;
    T *object = make_(reader, holder);
    // The pointer must be stored as T* and not as a base pointer, because as<T>() finds only the
    // exact type. A TTable kept as TDataSet* would not be found by as<TTable>().
    c.object = object;
    if constexpr (std::is_base_of_v<QWidget, T>) {
      object->setObjectName(QString::fromStdString(name));
      c.control = object;
    } else {
      object->setName(name);
      // Only window-owned components get a shared_ptr, which remembers how to delete a T even when
      // kept as shared_ptr<void>. A field is left without one because its data set frees it, and a
      // second owner would delete it twice.
      if (owner_ == Owner::Window)
        c.owned = std::shared_ptr<T>(object);
    }
    return c;
  }

  // The component must come from create of this same class: as<T>() is dereferenced without a
  // test, and for another class it would be nullptr.
  void setProperty(TFormReader &reader, TFormComponent &c, const TFormProperty &p) const override {
    const auto setter = setters_.find(p.name);
    if (setter == setters_.end())
      throw EReadError("Property " + p.name + " does not exist");
    setter->second(reader, c, *c.as<T>(), p.value);
  }

  void addItem(TFormReader &reader, TFormComponent &c, const TFormNode &item) const override {
    const auto found = items_.find(item.name);
    if (found == items_.end())
      throw EReadError("Property " + item.name + " does not exist");
    found->second(reader, *c.as<T>(), item);
  }

  // Does nothing for a class registered without a rescale function.
  void rescaled(TFormComponent &c, int textHeight, int designTextHeight) const override {
    if (rescale_)
      rescale_(*c.as<T>(), textHeight, designTextHeight);
  }

private:
  void addControlProperties() {
    // Each setter reads the current rectangle, changes one value and writes it back, so a
    // definition may give just some of the four.
    const auto edge = [this](const std::string &name, void (QRect::*move)(int)) {
      property(name, [move](TFormReader &, TFormComponent &, T &w, const TFormValue &v) {
        QRect g = w.geometry();
        (g.*move)(integerValue(v));
        w.setGeometry(g);
      });
    };
    // The move functions keep the size, and setWidth and setHeight keep the top left corner, so
    // the properties do not disturb one another. From 0,0 with size 100x30, Left = 8 gives 8,0
    // with 100x30, then Width = 75 gives 8,0 with 75x30. QRect::setLeft would have changed the
    // width as well.
    edge("Left", &QRect::moveLeft);
    edge("Top", &QRect::moveTop);
    edge("Width", &QRect::setWidth);
    edge("Height", &QRect::setHeight);
    // Only recorded on the component, since a tab chain links controls to one another and cannot
    // be set from one control alone.
    property("TabOrder", [](TFormReader &, TFormComponent &c, T &, const TFormValue &v) {
      c.tabOrder = integerValue(v);
    });
  }

  std::string className_;
  Owner owner_;
  Make make_;
  std::map<std::string, Setter> setters_;
  std::map<std::string, ItemReader> items_;
  Rescale rescale_;
};

template <class W> std::function<W *(TFormReader &, const TFormComponent *)> makeControl() {
  // The form's client widget becomes the Qt parent, so it frees the control, and Left and Top
  // count from its corner.
  return [](TFormReader &reader, const TFormComponent *) { return new W(reader.form().client()); };
}

template <class F> std::function<F *(TFormReader &, const TFormComponent *)> makeField() {
  return [](TFormReader &, const TFormComponent *holder) {
    // A field outside any block has no holder, and a holder of a class other than TTable gives
    // nullptr; both end in the error below.
    TDataSet *dataSet = holder ? holder->as<TTable>() : nullptr;
    if (!dataSet)
      throw EReadError("A field belongs inside a data set");
    return new F(dataSet);
  };
}

// Holds what the field classes have in common; a registration adds only its own properties, such
// as Size for strings.
template <class F> void addFieldProperties(TFormClassOf<F> &c) {
  c.property("FieldName",
             [](TFormReader &, TFormComponent &, F &f, const TFormValue &v) { f.setFieldName(textValue(v)); })
      .property("DisplayLabel", [](TFormReader &, TFormComponent &, F &f,
                                   const TFormValue &v) { f.setDisplayLabel(textValue(v)); })
      .property("Required", [](TFormReader &, TFormComponent &, F &f, const TFormValue &v) {
        f.setRequired(booleanValue(v));
      });
}

// DataField is set as soon as it is read while DataSource waits for the queued step, so the
// control must accept a field name while it has no source.
template <class E> void addDataFieldProperties(TFormClassOf<E> &c) {
  c.template reference<TDataSource>("DataSource", [](E &e, TDataSource *s) {
     e.setDataSource(s);
   }).property("DataField", [](TFormReader &, TFormComponent &, E &e, const TFormValue &v) {
    e.setDataField(textValue(v));
  });
}

using Registry = std::map<std::string, std::unique_ptr<TFormClass>>;

// For widgets create never looks at the Owner value; the parent given by makeControl settles who
// frees them.
void registerControls(Registry &r) {
  auto label = std::make_unique<TFormClassOf<TLabel>>("TLabel", Owner::Qt, makeControl<TLabel>());
  label->property("Caption", [](TFormReader &, TFormComponent &, TLabel &l, const TFormValue &v) {
    l.setCaption(QString::fromStdString(textValue(v)));
  });
  for (const char *fontProperty : {"Font.Name", "Font.Height", "Font.Style"})
    label->property(fontProperty,
                    [fontProperty](TFormReader &, TFormComponent &, TLabel &l, const TFormValue &v) {
                      // Starts from the label's present font, so that name, height and style add
                      // up in whatever order they are given.
                      QFont font = l.font();
                      // setFontProperty chooses by name, so the property is put together again
                      // from the captured name and the value. It does not read the line, hence the
                      // 0.
                      setFontProperty(font, TFormProperty{fontProperty, v, 0});
                      l.setFont(font);
                    });
  // pixelSize() is -1 for a font sized in points, so such a font is scaled by its point size: 9
  // points with text heights 16 and 13 become 9 * 16 / 13, about 11.1.
  label->rescale([](TLabel &l, int textHeight, int designTextHeight) {
    QFont font = l.font();
    if (font.pixelSize() > 0)
      font.setPixelSize(mulDivRounded(font.pixelSize(), textHeight, designTextHeight));
    else
      font.setPointSizeF(font.pointSizeF() * textHeight / designTextHeight);
    l.setFont(font); // the label fits itself to the caption again
  });
  r["TLabel"] = std::move(label);

  auto button = std::make_unique<TFormClassOf<TButton>>("TButton", Owner::Qt, makeControl<TButton>());
  button->property("Caption", [](TFormReader &, TFormComponent &, TButton &b, const TFormValue &v) {
    b.setText(QString::fromStdString(textValue(v)));
  });
  button->property("OnClick", [](TFormReader &reader, TFormComponent &c, TButton &b, const TFormValue &v) {
    const std::string method = nameValue(v);
    // Copied for the error message, as the queued step may run when c is no longer at this
    // address.
    const std::string owner = c.name;
    TButton *self = &b;
    reader.resolveLater([&reader, self, method, owner] {
      auto handler = reader.form().eventMethod(method);
      if (!handler)
        reader.fail(owner, "OnClick", "Method " + method + " does not exist");
      // The button passes itself as the sender. The closure is kept in the button it points to, so
      // the pointer lasts as long as the closure stays there.
      self->onClick = [handler, self] { handler(self); };
    });
  });
  r["TButton"] = std::move(button);

  auto grid = std::make_unique<TFormClassOf<TDBGrid>>("TDBGrid", Owner::Qt, makeControl<TDBGrid>());
  grid->reference<TDataSource>("DataSource", [](TDBGrid &g, TDataSource *s) { g.setDataSource(s); });
  grid->property("ReadOnly", [](TFormReader &, TFormComponent &, TDBGrid &g, const TFormValue &v) {
    g.setReadOnly(booleanValue(v));
  });
  grid->items("Columns", [](TFormReader &, TDBGrid &g, const TFormNode &item) {
    // Both values are collected before the column is added, so their order in the item is free;
    // one that is left out is passed as an empty string.
    std::string fieldName, title;
    for (const TFormProperty &p : item.properties) {
      if (p.name == "FieldName")
        fieldName = textValue(p.value);
      else if (p.name == "Title.Caption")
        title = textValue(p.value);
      else
        throw EReadError("Property " + p.name + " does not exist");
    }
    g.addColumn(fieldName, title);
  });
  r["TDBGrid"] = std::move(grid);

  auto edit = std::make_unique<TFormClassOf<TDBEdit>>("TDBEdit", Owner::Qt, makeControl<TDBEdit>());
  addDataFieldProperties(*edit);
  // An edit's height follows its font: 21 pixels for a 13-pixel text.
  edit->rescale([](TDBEdit &e, int, int) { e.resize(e.width(), QFontMetrics(e.font()).height() + 8); });
  r["TDBEdit"] = std::move(edit);

  auto lookup = std::make_unique<TFormClassOf<TDBLookupComboBox>>("TDBLookupComboBox", Owner::Qt,
                                                                  makeControl<TDBLookupComboBox>());
  addDataFieldProperties(*lookup);
  // Queued like DataSource, so KeyField and ListField reach the box before its list source does.
  lookup->reference<TDataSource>("ListSource",
                                 [](TDBLookupComboBox &l, TDataSource *s) { l.setListSource(s); });
  lookup->property("KeyField", [](TFormReader &, TFormComponent &, TDBLookupComboBox &l,
                                  const TFormValue &v) { l.setKeyField(textValue(v)); });
  lookup->property("ListField", [](TFormReader &, TFormComponent &, TDBLookupComboBox &l,
                                   const TFormValue &v) { l.setListField(textValue(v)); });
  r["TDBLookupComboBox"] = std::move(lookup);
}

void registerDataComponents(Registry &r) {
  auto table = std::make_unique<TFormClassOf<TTable>>(
      "TTable", Owner::Window, [](TFormReader &, const TFormComponent *) { return new TTable; });
  table->property("DatabaseName", [](TFormReader &, TFormComponent &, TTable &t, const TFormValue &v) {
    t.setDatabaseName(textValue(v));
  });
  table->property("TableName", [](TFormReader &, TFormComponent &, TTable &t, const TFormValue &v) {
    t.setTableName(textValue(v));
  });
  table->property("IndexName", [](TFormReader &, TFormComponent &, TTable &t, const TFormValue &v) {
    t.setIndexName(textValue(v));
  });
  table->property("ReadOnly", [](TFormReader &, TFormComponent &, TTable &t, const TFormValue &v) {
    t.setReadOnly(booleanValue(v));
  });
  // A data set stored as active opens in its loaded step, not while it is read.
  table->property("Active", [](TFormReader &, TFormComponent &c, TTable &t, const TFormValue &v) {
    TTable *self = &t;
    // Active = False clears the step, so the last entry wins if the property is given twice. The
    // step captures the table and not c, because the component record may be moved.
    c.loaded = booleanValue(v) ? std::function<void()>([self] { self->open(); }) : nullptr;
  });
  r["TTable"] = std::move(table);

  auto source = std::make_unique<TFormClassOf<TDataSource>>(
      "TDataSource", Owner::Window, [](TFormReader &, const TFormComponent *) { return new TDataSource; });
  // Looked up late, so a source may stand before its table in the definition. The type is TTable
  // and not TDataSet because as<R>() needs the exact class.
  source->reference<TTable>("DataSet", [](TDataSource &s, TTable *t) { s.setDataSet(t); });
  source->property("AutoEdit", [](TFormReader &, TFormComponent &, TDataSource &s, const TFormValue &v) {
    s.setAutoEdit(booleanValue(v));
  });
  r["TDataSource"] = std::move(source);

  // Owner::Holder makes create leave the component's owned pointer empty; makeField has already
  // handed the field its data set.
  auto stringField =
      std::make_unique<TFormClassOf<TStringField>>("TStringField", Owner::Holder, makeField<TStringField>());
  addFieldProperties(*stringField);
  stringField->property("Size", [](TFormReader &, TFormComponent &, TStringField &f, const TFormValue &v) {
    f.setSize(integerValue(v));
  });
  r["TStringField"] = std::move(stringField);

  auto smallintField = std::make_unique<TFormClassOf<TSmallintField>>("TSmallintField", Owner::Holder,
                                                                      makeField<TSmallintField>());
  addFieldProperties(*smallintField);
  r["TSmallintField"] = std::move(smallintField);

  auto currencyField = std::make_unique<TFormClassOf<TCurrencyField>>("TCurrencyField", Owner::Holder,
                                                                      makeField<TCurrencyField>());
  addFieldProperties(*currencyField);
  r["TCurrencyField"] = std::move(currencyField);
}

const Registry &registry() {
  // Built on the first call and const from then on, so the pointers that findFormClass hands out
  // stay valid while the program runs.
  static const Registry classes = [] {
    Registry r;
    registerControls(r);
    registerDataComponents(r);
    return r;
  }();
  return classes;
}
} // namespace

// The name must match exactly, capitals included. The registry keeps ownership of the result.
const TFormClass *findFormClass(const std::string &className) {
  const auto found = registry().find(className);
  return found == registry().end() ? nullptr : found->second.get();
}
