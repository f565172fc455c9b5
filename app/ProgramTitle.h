#pragma once
#include <QString>

// The application title made from the program file's name: the part after
// the last '/', cut at its first '.', every character after the first in
// lower case ("/opt/STOCK.EXE" -> "Stock", "stock.old.exe" -> "stock").
QString programTitle(const QString &programPath);

// The full name of the running program file (/proc/self/exe).
QString programFilePath();
// Its name without the directory.
QString programFileName();
