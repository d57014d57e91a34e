#pragma once

#include <QString>
#include <QStringList>

// The icons the app ships for the system symbol names its screens use ("house", "gearshape",
// ...). Each is one of our own SVG files, drawn on a 24 × 24 grid in the colour "currentColor",
// which `Icon` replaces by the colour it is given. A screen that needs a new symbol adds its SVG
// to icons/ and one line to the table in SymbolTable.cpp.
namespace symbolTable {

// The resource path of the symbol's SVG file, or an empty text when the app ships no icon for it.
QString resourcePath(const QString& symbolName);

// Every symbol name in the table, sorted.
QStringList symbolNames();

} // namespace symbolTable
