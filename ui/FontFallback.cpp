/*
 * Prints a note to standard error, once per family, when a font is not in Qt's font database, and
 * names the family that Qt resolves it to.
 */
#include "ui/FontFallback.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <cstdio>
#include <set>

void noteWhenFontMissing(const QString &family) {
  static std::set<QString> noted;
  // The insert is tested last, so only missing families are remembered; a family already noted
  // fails it and returns.
  if (family.isEmpty() || QFontDatabase::hasFamily(family) || !noted.insert(family).second)
    return;
  const QString program = QCoreApplication::applicationName();
  const QString note = QStringLiteral("%1%2the font \"%3\" is not installed; \"%4\" is drawn in its place, "
                                      "so texts may not fit their places in the window\n")
                           .arg(program, program.isEmpty() ? QString() : QStringLiteral(": "), family,
                                QFontInfo(QFont(family)).family());
  std::fputs(note.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}
