/*
 * Builds the font by applying each top-level property of the form resource to a default QFont,
 * which is returned unchanged when the resource cannot be opened.
 */
#include "tests/ui/support/WindowFont.h"

#include "ui/FormClasses.h"
#include "ui/FormDefinition.h"

#include <QFile>

QFont mainWindowFont() {
  QFile definition(QStringLiteral(":/forms/TForm1.form"));
  QFont font;
  if (!definition.open(QIODevice::ReadOnly))
    return font;
  for (const TFormProperty &property : parseFormDefinition(definition.readAll().toStdString()).properties)
    setFontProperty(font, property);
  return font;
}
