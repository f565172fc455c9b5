/*
 * Turns a parsed definition tree into the components of one form, in passes that must keep their
 * order. The first pass walks the tree recursively, creating components and setting properties;
 * whatever needs another component waits in resolutions_. Later passes work on the complete list:
 * references, tab order, published members, scaling and loaded callbacks. Components are
 * remembered by index, because the form's list grows during the walk. Read errors gain the
 * component and property name on their way out.
 */
#include "ui/FormReader.h"

#include "ui/Form.h"
#include "ui/FormClasses.h"
#include "ui/FormDensity.h"
#include "ui/FormErrors.h"

#include <QFile>

#include <algorithm>

TFormReader::TFormReader(TForm &form) : form_(form) {}

void TFormReader::read() {
  QFile resource(QStringLiteral(":/forms/%1.form").arg(QString::fromStdString(form_.className())));
  if (!resource.open(QIODevice::ReadOnly))
    throw EResNotFound("Resource " + form_.className() + " not found");
  read(resource.readAll().toStdString());
}

void TFormReader::read(const std::string &definition) {
  const TFormNode root = parseFormDefinition(definition);
  // Checked before the form is touched, so a definition for another class leaves it unchanged.
  if (root.className != form_.className())
    throw EReadError("Invalid class " + root.className + " for " + form_.className());
  readRoot(root);
  // A step must not call resolveLater itself: growing the vector would invalidate this loop's
  // iterators.
  for (const auto &step : resolutions_)
    step();
  orderTabs();
  form_.bindPublished();
  applyDensity();
  // Comes after applyDensity, which gives the controls their final geometry.
  form_.updateContentExtent();
  for (int index : loadOrder_)
    if (const auto &loaded = form_.components()[index].loaded)
      loaded();
}

const TFormComponent &TFormReader::reference(const std::string &name) const {
  if (const TFormComponent *c = form_.findComponent(name))
    return *c;
  throw EReadError("Component " + name + " not found");
}

void TFormReader::fail(const std::string &component, const std::string &property,
                       const std::string &why) const {
  throw EReadError("Error reading " + form_.objectName().toStdString() + "." + component + "." + property +
                   ": " + why);
}

void TFormReader::readRoot(const TFormNode &root) {
  form_.setObjectName(QString::fromStdString(root.name));
  QRect frame;
  // moveLeft and moveTop keep the size, and setWidth and setHeight keep the corner, so the four
  // properties may come in any order.
  for (const TFormProperty &p : root.properties) {
    try {
      if (p.name == "Left")
        frame.moveLeft(integerValue(p.value));
      else if (p.name == "Top")
        frame.moveTop(integerValue(p.value));
      else if (p.name == "Width")
        frame.setWidth(integerValue(p.value));
      else if (p.name == "Height")
        frame.setHeight(integerValue(p.value));
      else
        setFormProperty(p);
    } catch (const EReadError &e) {
      throw EReadError("Error reading " + root.name + "." + p.name + ": " + e.message());
    }
  }
  form_.setDesignedFrame(frame);
  for (const TFormNode &child : root.children) {
    if (child.isItem)
      throw EReadError("Error reading " + root.name + ": Property " + child.name + " does not exist");
    readComponent(child, -1);
  }
}

void TFormReader::setFormProperty(const TFormProperty &p) {
  // A copy: the form gets it back just when setFontProperty reports that the property was one of
  // the font's.
  QFont font = form_.font();
  if (setFontProperty(font, p))
    form_.setFont(font);
  else if (p.name == "Caption")
    form_.setWindowTitle(QString::fromStdString(textValue(p.value)));
  else if (p.name == "PixelsPerInch")
    designPixelsPerInch_ = integerValue(p.value);
  else if (p.name == "TextHeight")
    designTextHeight_ = integerValue(p.value);
  else
    throw EReadError("Property " + p.name + " does not exist");
}

void TFormReader::readComponent(const TFormNode &node, int holder) {
  const TFormClass *componentClass = findFormClass(node.className);
  if (!componentClass)
    throw EReadError("Class " + node.className + " not found");
  // Names must be unique because reference() finds components by name alone.
  if (form_.findComponent(node.name))
    throw EReadError("A component named " + node.name + " already exists");
  // This pointer serves create, which finishes before addComponent can grow the list and move its
  // elements.
  const TFormComponent *holderComponent = holder >= 0 ? &form_.components()[holder] : nullptr;
  form_.addComponent(componentClass->create(*this, node.name, holderComponent));
  const int index = static_cast<int>(form_.components().size()) - 1;
  // The list grows while nested components are read: look the component up afresh.
  auto component = [this, index]() -> TFormComponent & { return form_.componentAt(index); };
  for (const TFormProperty &p : node.properties) {
    try {
      componentClass->setProperty(*this, component(), p);
    } catch (const EReadError &e) {
      fail(node.name, p.name, e.message());
    }
  }
  for (const TFormNode &child : node.children) {
    if (!child.isItem) {
      // Outside the try blocks, so an error from a nested component keeps its own name and is not
      // wrapped again by each holder.
      readComponent(child, index);
      continue;
    }
    try {
      componentClass->addItem(*this, component(), child);
    } catch (const EReadError &e) {
      fail(node.name, child.name, e.message());
    }
  }
  loadOrder_.push_back(index);
}

void TFormReader::orderTabs() {
  std::vector<const TFormComponent *> stops;
  for (const auto &c : form_.components())
    if (c.control && c.tabOrder >= 0)
      stops.push_back(&c);
  // Equal tab orders keep their definition order. Components without a control or with a negative
  // order are left out.
  std::stable_sort(stops.begin(), stops.end(), [](auto *a, auto *b) { return a->tabOrder < b->tabOrder; });
  for (std::size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(stops[i - 1]->control, stops[i]->control);
}

void TFormReader::applyDensity() {
  const int pixelsPerInch = screenPixelsPerInch();
  QFont font = form_.font();
  // A font sized in points reports a pixel size of -1 and is left as it is.
  if (pixelsPerInch != designPixelsPerInch_ && font.pixelSize() > 0) {
    // Font heights are negative pixel sizes, hence both signs: 11 pixels become -11, then -14 at
    // 120 pixels per inch, and 14 is set.
    font.setPixelSize(-scaledFontHeight(-font.pixelSize(), pixelsPerInch, designPixelsPerInch_));
    form_.setFont(font);
  }
  // Measured with the font just set. If the height still equals the design's, the controls stay
  // where they are even though the density differs.
  const int textHeight = QFontMetrics(form_.font()).height();
  if (textHeight == designTextHeight_)
    return;
  for (std::size_t i = 0; i < form_.components().size(); ++i) {
    TFormComponent &c = form_.componentAt(i);
    if (!c.control)
      continue;
    c.control->setGeometry(scaledRect(c.control->geometry(), textHeight, designTextHeight_));
    findFormClass(c.className)->rescaled(c, textHeight, designTextHeight_);
  }
}
