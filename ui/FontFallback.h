#pragma once
#include <QString>

// Says once per family, on standard error, that a font a window definition
// names is not installed and which one is drawn in its place: the layout's
// widths are measured in the named font, so texts may then be cut.
void noteWhenFontMissing(const QString &family);
