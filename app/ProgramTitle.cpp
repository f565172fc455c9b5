/*
 * Finds the running program's file through /proc and makes a title from a path.
 */
#include "app/ProgramTitle.h"

#include <QFileInfo>

#include <climits>
#include <unistd.h>

QString programTitle(const QString &programPath) {
  // Without a "/" the search gives -1, and mid(0) keeps the whole text.
  QString name = programPath.mid(programPath.lastIndexOf('/') + 1);
  const qsizetype dot = name.indexOf('.');
  if (dot >= 0)
    name.truncate(dot);
  if (name.isEmpty())
    return name;
  // The first character may be a surrogate pair; it keeps its case whole.
  const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(firstLength) + name.mid(firstLength).toLower();
}

QString programFilePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink adds no closing zero, so its returned length bounds the text.
  if (length <= 0)
    return {};
  return QString::fromLocal8Bit(path, length);
}

QString programFileName() { return QFileInfo(programFilePath()).fileName(); }
